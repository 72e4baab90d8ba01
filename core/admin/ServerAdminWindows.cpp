/*
 * Registers the server settings, login user and operation log windows with the window dispatcher,
 * in that order.
 */
#include "core/admin/ServerAdminWindows.h"

#include "core/admin/LoginUserWindow.h"
#include "core/admin/OperationLogWindow.h"
#include "core/admin/ServerSettingsWindow.h"

namespace quenlar {

void registerServerAdminWindows()
{
    registerServerSettingsWindow();
    registerLoginUserWindow();
    registerOperationLogWindow();
}

} // namespace quenlar
