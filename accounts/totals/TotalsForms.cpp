/*
 * Registers with the form dispatcher a factory that makes a totals window for each TotalsRequest,
 * given the request and its window context.
 */
#include "accounts/totals/TotalsForms.h"

#include "accounts/totals/TotalsWindow.h"
#include "core/dialogs/FormDispatcher.h"

namespace quenlar {

void registerTotalsWindow()
{
    FormDispatcher::instance().registerRequest<TotalsRequest>(
        [](const TotalsRequest &request, const WindowContext &context) { return new TSyukeiViewF(request, context); });
}

} // namespace quenlar
