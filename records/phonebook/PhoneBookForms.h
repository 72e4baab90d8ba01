#pragma once
// The windows of the phone book, put into the dispatcher.

namespace quenlar {

// Registers the phone book and the dial window with the dispatcher.
void registerPhoneBookWindows();

} // namespace quenlar
