#pragma once
// Lines of printed text broken where Japanese allows: between phrases
// first (ICU's phrase breaking), else at any line break the strict rules
// allow, else between two characters; never before a character that may not
// start a line (、。ー, small kana, closing brackets). And the largest
// character height at which a text, so broken, fits its box.

#include <QString>
#include <QStringList>

#include <functional>

namespace quenlar {

// The width of a text at one character height (0.01 mm).
using TextWidthAt = std::function<int(const QString &text, int charHeight)>;

// True when c may not stand at the start of a line.
bool MayNotStartLine(QChar c);

// The text in lines no wider than width (a line holding a single unit that
// is wider still stands alone). Blanks at a break are dropped.
QStringList WrapText(const QString &text, int width, const std::function<int(const QString &)> &widthOf);

struct FittedText {
    int charHeight = 0;
    QStringList lines;
};

// The text set as large as it fits into boxWidth x boxHeight, at most
// charHeight, lines charHeight apart: the separator's lines kept apart, each
// wrapped when wrapping sets it larger. A text that fits on its lines at
// keepLinesDownTo or above is only set smaller, not wrapped. boxHeight 0
// gives no room for more lines.
FittedText FitTextInBox(const QString &text, QChar separator, int charHeight, int boxWidth, int boxHeight,
                        int keepLinesDownTo, const TextWidthAt &widthAt);

} // namespace quenlar
