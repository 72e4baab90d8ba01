#include "appointments/AppointmentForms.h"

#include "appointments/AppointmentListSettingsWindow.h"
#include "appointments/ClosedDaysWindow.h"
#include "appointments/AppointmentBookWindow.h"
#include "core/dialogs/FormDispatcher.h"

namespace quenlar {

void registerAppointmentDialogs()
{
    auto &dispatcher = FormDispatcher::instance();
    dispatcher.registerForm(QStringLiteral("予定"), [] { return new TYoteiF; });
    dispatcher.registerForm(QStringLiteral("休診日設定"), [] { return new TYoteikyusinSetF; });
    dispatcher.registerForm(QStringLiteral("予定時患者一覧表設定"), [] { return new TYotei_add_kanjya_setF; });
}

} // namespace quenlar
