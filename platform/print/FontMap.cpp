/*
 * Maps a print definition's face name to an installed family. A leading "@" is dropped, a name
 * naming 明朝, mincho, serif or times gets the serif family, and any other name gets the sans
 * family. Each family is picked once per process from a fixed preference list checked against the
 * installed families. PrintFont wraps the chosen family in a QFont set for even scaling.
 */
#include "platform/print/FontMap.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace quenlar {

namespace {

QString firstInstalled(const QStringList &candidates)
{
    // Matching ignores case. With none installed, the first candidate is still returned and Qt
    // substitutes a font of its own.
    const QStringList families = QFontDatabase::families();
    for (const QString &c : candidates) {
        if (families.contains(c, Qt::CaseInsensitive))
            return c;
    }
    return candidates.first();
}

const QString &sansFamily()
{
    // Static, so it is chosen on the first call; fonts installed later are not seen.
    static const QString family = firstInstalled(
        {QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic"),
         QStringLiteral("Noto Sans JP")});
    return family;
}

const QString &serifFamily()
{
    static const QString family = firstInstalled(
        {QStringLiteral("IPAexMincho"), QStringLiteral("Noto Serif CJK JP"), QStringLiteral("IPAMincho"),
         QStringLiteral("Noto Serif JP"), QStringLiteral("IPAexGothic")});
    return family;
}

} // namespace

QString FontFamilyFor(const QString &windowsFace)
{
    QString face = windowsFace;
    if (face.startsWith(u'@'))
        face.remove(0, 1);
    const QString lower = face.toLower();
    // The Japanese word is matched as written, the Latin ones in lower case.
    if (face.contains(QStringLiteral("明朝")) || lower.contains(QStringLiteral("mincho"))
        || lower.contains(QStringLiteral("serif")) || lower.contains(QStringLiteral("times")))
        return serifFamily();
    return sansFamily();
}

QStringList PrintFaceNames(bool vertical)
{
    const QStringList faces = {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("ＭＳ 明朝"), QStringLiteral("ＭＳ Ｐゴシック"),
                               QStringLiteral("ＭＳ Ｐ明朝")};
    if (!vertical)
        return faces;
    QStringList out;
    for (const QString &face : faces)
        out << u'@' + face;
    return out;
}

QFont PrintFont(const QString &windowsFace, int height, bool bold)
{
    QFont font(FontFamilyFor(windowsFace));
    // At least 1 pixel, so a zero or negative height still makes a usable font.
    font.setPixelSize(qMax(1, height));
    font.setBold(bold);
    // No hinting, kerning or bitmaps, so advances scale linearly with the pixel size.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

} // namespace quenlar
