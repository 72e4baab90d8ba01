#include "accounts/totals/TotalsForms.h"

#include "accounts/totals/TotalsWindow.h"
#include "core/dialogs/FormDispatcher.h"

namespace quenlar {

void registerTotalsWindow()
{
    FormDispatcher::instance().registerRequest<TotalsRequest>(
        [](const TotalsRequest &request) { return new TSyukeiViewF(request); });
}

} // namespace quenlar
