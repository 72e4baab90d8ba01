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
// Words that end a piece of work just as a window closes or a box opens:
// the window coming up next stops the speech as it speaks, which would cut
// them short, so they are kept and said in front of the next text spoken
// (a stop meanwhile does not drop them). Said alone when nothing else is
// said within a moment. Words kept twice are said in the order given.
void SayBeforeNext(const QString &words);
// How many texts were spoken so far in the run: who must not leave a moment
// silent compares it before and after.
quint64 SpokenCount();

} // namespace quenlar
