#pragma once
// How the floors below the windows ask for a window: by its kind word (the
// dispatcher) or the memo viewer. Both live among the dialogs, a floor
// above, so they hand themselves over here when their unit is linked in;
// the data module and the widgets call these without knowing them.

#include <QString>

#include <functional>

namespace quenlar {

using FormOpener = std::function<void(const QString &kind, const QString &parameterText)>;
using MemoOpener = std::function<void(const QString &text, const QString &caption)>;

// An empty function takes the opener away again.
void setFormOpener(FormOpener opener);
void setMemoOpener(MemoOpener opener);

// Opens the window of that kind with a parameter text. Without a dispatcher
// the exchange string still takes the text and nothing opens.
void openForm(const QString &kind, const QString &parameterText);
// Shows a long memo by this computer's memo display mode; nothing without a viewer.
void openMemo(const QString &text, const QString &caption);

} // namespace quenlar
