#pragma once
// The CSV import window, opened from the data table.

namespace quenlar {

// Hands the data table the factory that opens the import window.
void registerCsvImportWindow();

} // namespace quenlar
