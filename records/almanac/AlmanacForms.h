#pragma once
// The almanac window, put into the dispatcher.

namespace quenlar {

// Registers the window kind "カレンダー" with the dispatcher.
void registerAlmanacWindow();

} // namespace quenlar
