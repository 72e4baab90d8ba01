#pragma once
// What windows tell, ask and say to the operator, the same way everywhere:
// a box through the application context's Dialogs, words through the voice
// queue. The caption is "確認" unless a caller names another (an empty one
// too). Without widgets, so helpers outside a window use it as well.

#include "core/helpers/SpokenWords.h"

#include <QString>

namespace quenlar {

// Speaks the text through the voice queue: of a quick run of texts only
// the last is said.
void say(const QString &text);
// A message box with an OK button; returns once it is closed.
void tell(const QString &text, const QString &caption = words::Confirm);
// A yes/no question; true when answered Yes.
bool ask(const QString &text, const QString &caption = words::Confirm);

// A box that speaks itself takes the voice over, so the text queued before
// it is heard only where the box is left to a screen reader.
void sayThenTell(const QString &text, const QString &caption = words::Confirm);
// The text is queued once the box is closed, so it is heard again after it.
void tellThenSay(const QString &text, const QString &caption = words::Confirm);

} // namespace quenlar
