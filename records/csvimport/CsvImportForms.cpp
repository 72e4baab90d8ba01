#include "records/csvimport/CsvImportForms.h"

#include "core/data/ComputerSettings.h"
#include "records/csvimport/CsvImportWindow.h"
#include "records/datatable/DataTableWindow.h"

namespace quenlar {

void registerCsvImportWindow()
{
    TMainF::setCsvImportFactory([]() -> QWidget * { return TCSVInportF::open(ExchangeString, kihon.handOverNumber); });
}

} // namespace quenlar
