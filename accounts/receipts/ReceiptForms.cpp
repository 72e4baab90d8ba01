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
    dispatcher.registerRequest<ReceiptRequest>([](const ReceiptRequest &request) { return new TRyosyuSetF(request); });
    dispatcher.registerRequest<AppointmentReceiptRequest>(
        [](const AppointmentReceiptRequest &request) { return new TYotei_ryosyuSetF(request); });
    dispatcher.registerRequest<ItemisedRun>([](const ItemisedRun &run) { return new TmeisairyosyuViewF(run); });
    dispatcher.registerRequest<PeriodRequest>(
        [](const PeriodRequest &request) { return new TMeisai_Kikan_hizukeinputF(request); });
}

} // namespace quenlar
