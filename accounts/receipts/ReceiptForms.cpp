#include "accounts/receipts/ReceiptForms.h"

#include "accounts/receipts/AppointmentReceiptWindow.h"
#include "accounts/receipts/ItemisedReceiptWindow.h"
#include "accounts/receipts/PeriodInputWindow.h"
#include "accounts/receipts/ReceiptWindow.h"
#include "core/dialogs/FormDispatcher.h"

namespace quenlar {

void registerReceiptWindows()
{
    auto &dispatcher = FormDispatcher::instance();
    dispatcher.registerForm(QStringLiteral("領収書"), [] { return new TRyosyuSetF; });
    dispatcher.registerForm(QStringLiteral("予定_領収書設定"), [] { return new TYotei_ryosyuSetF; });
    dispatcher.registerForm(QStringLiteral("明細付領収書"), [] { return new TmeisairyosyuViewF; });
    dispatcher.registerForm(QStringLiteral("明細付領収書期間入力"), [] { return new TMeisai_Kikan_hizukeinputF; });
}

} // namespace quenlar
