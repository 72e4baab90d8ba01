#pragma once
// Vertical text, set by our own routine: characters stacked upright from the
// top, punctuation in its vertical place, long marks, brackets and
// half-width characters turned a quarter clockwise; a hyphen is set as the
// long mark, so "12-5" reads as a number with a dash.

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>

namespace quenlar {

// Digits and Latin letters in the forms a vertical line takes: "0" -> "０",
// "1".."9" -> "一".."九", a letter of either case -> its full-width capital.
// Every other character stays.
QString ToVerticalForms(const QString &text);

enum class VerticalGlyphStyle { Upright, Turned, UprightShifted };
VerticalGlyphStyle VerticalStyleOf(QChar c);

// One character of a vertical line: its origin (upright: the top-left of its
// cell; turned: the point the character turns about) and how it is set.
struct VerticalGlyph {
    QString text;
    QPoint origin;
    int rotation = 0;        // 0 or 90 (clockwise)
};

// Lays the text out as a column that hangs from (x, y) and extends to the
// left of x by one character height. advance(c) is the width of c in the
// face at that height (used for turned characters).
QList<VerticalGlyph> LayoutVertical(int x, int y, const QString &text, int charHeight,
                                    const std::function<int(const QString &)> &advance);

} // namespace quenlar
