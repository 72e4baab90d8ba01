#pragma once
// The postal-code dictionary window, put into the dispatcher.

namespace quenlar {

void registerPostalDictionaryWindow();

} // namespace quenlar
