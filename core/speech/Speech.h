#pragma once
// The speech wrapper: every spoken word of the system goes out here, through
// the application context's speech service. Speaking never waits.

#include <QString>
#include <QtGlobal>

namespace quenlar {

// Starts speaking the text (an empty text too), Latin words by their
// readings (SpokenReadings).
void Speak(const QString &text);
// Stops the current speech at once.
void StopSpeech();
// How many texts were spoken so far in the run: who must not leave a moment
// silent compares it before and after.
quint64 SpokenCount();

} // namespace quenlar
