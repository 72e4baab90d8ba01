/*
 * Registers one factory per request type with the FormDispatcher singleton, so that opening a
 * ReceiptRequest, an AppointmentReceiptRequest, an ItemisedRun or a PeriodRequest builds the
 * matching receipt window from that request and the caller's WindowContext. Each factory returns a
 * newly created window. The dispatcher can only build these windows once this function has run.
 */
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
    dispatcher.registerRequest<ReceiptRequest>(
        [](const ReceiptRequest &request, const WindowContext &context) { return new TRyosyuSetF(request, context); });
    dispatcher.registerRequest<AppointmentReceiptRequest>(
        [](const AppointmentReceiptRequest &request, const WindowContext &context) {
            return new TYotei_ryosyuSetF(request, context);
        });
    // The itemised receipt is keyed by the ItemisedRun value itself, not by a request type, and
    // the window receives the run.
    dispatcher.registerRequest<ItemisedRun>(
        [](const ItemisedRun &run, const WindowContext &context) { return new TmeisairyosyuViewF(run, context); });
    dispatcher.registerRequest<PeriodRequest>([](const PeriodRequest &request, const WindowContext &context) {
        return new TMeisai_Kikan_hizukeinputF(request, context);
    });
}

} // namespace quenlar
