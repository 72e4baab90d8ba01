#include "accounts/totals/TotalsForms.h"

#include "accounts/totals/TotalsWindow.h"
#include "core/dialogs/FormDispatcher.h"

namespace quenlar {

void registerTotalsWindow()
{
    FormDispatcher::instance().registerForm(QStringLiteral("集計"), [] { return new TSyukeiViewF; });
}

} // namespace quenlar
