#pragma once
// Windows face names of print definitions mapped to the Japanese fonts
// installed here (IPAex, Noto CJK). A leading "@" (the vertical faces) is
// dropped: vertical setting is our own routine. Gothic faces (ゴシック,
// Gothic, メイリオ, Meiryo, UI) take a sans-serif face, 明朝/Mincho a serif
// one; anything else, and an empty name, the sans-serif default.

#include <QFont>
#include <QString>
#include <QStringList>

namespace quenlar {

QString FontFamilyFor(const QString &windowsFace);
// The faces the layout editors offer: the Japanese faces this map prints,
// by the names a layout stores (with "@" in front for vertical setting).
QStringList PrintFaceNames(bool vertical);
// A font whose em is `height` units (0.01 mm on the page), no hinting, so
// widths scale the same on screen, printer and PDF.
QFont PrintFont(const QString &windowsFace, int height, bool bold);

} // namespace quenlar
