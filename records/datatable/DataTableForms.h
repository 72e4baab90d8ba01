#pragma once
// The windows of the data table, put into the dispatcher: the data table,
// the check-change table and the recent-months window it opens.

namespace quenlar {

// Registers the data table with the dispatcher.
void registerDataTableWindow();

} // namespace quenlar
