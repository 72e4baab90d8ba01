#pragma once
// The speech wrapper: every spoken word of the system goes out here, through
// the application context's speech service. Speaking never waits.

#include <QString>

namespace quenlar {

// Starts speaking the text (an empty text too).
void Speak(const QString &text);
// Stops the current speech at once.
void StopSpeech();

} // namespace quenlar
