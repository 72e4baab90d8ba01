#pragma once
// Whether a screen reader is running on this desktop: the AT-SPI bus's
// Status interface reports ScreenReaderEnabled on the session bus. When a
// screen reader runs, the standard controls are left to it and the program
// speaks only its own announcements.

#include <optional>

namespace quenlar {

// Asked once, then followed as the bus reports it changed (a missing session
// bus counts as "no screen reader"). The environment variable
// QUENLAR_SCREEN_READER=0 or 1 decides without asking.
bool screenReaderRunning();

// Tests decide the answer, whatever the bus says; std::nullopt asks the bus again.
void setScreenReaderRunning(std::optional<bool> running);

} // namespace quenlar
