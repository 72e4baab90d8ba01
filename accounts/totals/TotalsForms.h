#pragma once
// The totals window, put into the dispatcher.

namespace quenlar {

void registerTotalsWindow();

} // namespace quenlar
