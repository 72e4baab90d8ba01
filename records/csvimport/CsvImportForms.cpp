/*
 * Gives the data table a factory that opens the CSV import window for a chosen file and record
 * kind, built on the dispatcher's context.
 */
#include "records/csvimport/CsvImportForms.h"

#include "core/dialogs/FormDispatcher.h"
#include "records/csvimport/CsvImportWindow.h"
#include "records/datatable/DataTableWindow.h"

namespace quenlar {

void registerCsvImportWindow()
{
    TMainF::setCsvImportFactory([](const QString &fileName, int grid) -> QWidget * {
        return TCSVInportF::open(fileName, grid, FormDispatcher::instance().context());
    });
}

} // namespace quenlar
