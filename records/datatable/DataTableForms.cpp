/*
 * Registers with the dispatcher the factories that build the data table from a DataTableRequest
 * and the check-change table from a CheckTableRequest, and gives the data table the factory for
 * its recent-months window.
 */
#include "records/datatable/DataTableForms.h"

#include "core/dialogs/FormDispatcher.h"
#include "records/datatable/CheckTableWindow.h"
#include "records/datatable/DataTableWindow.h"
#include "records/datatable/RecentMonthsWindow.h"

namespace quenlar {

void registerDataTableWindow()
{
    FormDispatcher::instance().registerRequest<DataTableRequest>(
        [](const DataTableRequest &request, const WindowContext &context) { return new TMainF(request, context); });
    FormDispatcher::instance().registerRequest<CheckTableRequest>(
        [](const CheckTableRequest &, const WindowContext &context) { return new TMain_chkhenjoF(context); });
    TMainF::setRecentMonthsFactory([](const WindowContext &context) { return new TNew_kanjya_setF(context); });
}

} // namespace quenlar
