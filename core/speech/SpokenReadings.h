#pragma once
// Readings for what the voice would otherwise spell out in Latin letters:
// key names ("Shift+TAB", "Ctrl+Enter", "F3"), words of the screen ("OK",
// "ID") and the product name the installation reads aloud. Every spoken text
// passes through WithReadings on its way out (Speak); a word is replaced
// only where it stands whole, not inside a longer Latin word.

#include <QString>

namespace quenlar {

// The text as it is said.
QString WithReadings(const QString &text);

// Adds or replaces the reading of one whole word (matched case-sensitively);
// an empty reading takes the word out again.
void SetSpokenReading(const QString &word, const QString &reading);

// Key names as they are said: "Shift+TAB" → "シフトタブ"; a letter or digit
// is read as a key only after a modifier ("Ctrl+A" → "コントロールエー").
QString SpokenKeyNames(const QString &text);

} // namespace quenlar
