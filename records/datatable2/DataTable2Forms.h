#pragma once
// The windows of data table 2, put into the dispatcher.

namespace quenlar {

// Registers data table 2 with the dispatcher.
void registerDataTable2Window();

} // namespace quenlar
