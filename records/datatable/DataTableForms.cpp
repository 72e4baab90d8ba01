#include "records/datatable/DataTableForms.h"

#include "core/dialogs/FormDispatcher.h"
#include "records/datatable/CheckTableWindow.h"
#include "records/datatable/DataTableWindow.h"
#include "records/datatable/RecentMonthsWindow.h"

namespace quenlar {

void registerDataTableWindow()
{
    FormDispatcher::instance().registerRequest<DataTableRequest>(
        [](const DataTableRequest &request) { return new TMainF(request); });
    FormDispatcher::instance().registerRequest<CheckTableRequest>([](const CheckTableRequest &) { return new TMain_chkhenjoF; });
    TMainF::setRecentMonthsFactory([] { return new TNew_kanjya_setF; });
}

} // namespace quenlar
