#include "platform/print/VerticalText.h"

namespace quenlar {

QString ToVerticalForms(const QString &text)
{
    static const QString kanjiDigits = QStringLiteral("一二三四五六七八九");
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'0')
            out += QChar(char16_t(0xFF10));
        else if (u >= u'1' && u <= u'9')
            out += kanjiDigits.at(u - u'1');
        else if (u >= u'a' && u <= u'z')
            out += QChar(char16_t(0xFF21 + (u - u'a')));
        else if (u >= u'A' && u <= u'Z')
            out += QChar(char16_t(0xFF21 + (u - u'A')));
        else
            out += c;
    }
    return out;
}

VerticalGlyphStyle VerticalStyleOf(QChar c)
{
    static const QString turned = QStringLiteral("ー－―‐〜～…‥（）「」『』【】〔〕［］｛｝〈〉《》＜＞＝：；｜→←");
    static const QString shifted = QStringLiteral("、。，．ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ");
    const char16_t u = c.unicode();
    if (turned.contains(c))
        return VerticalGlyphStyle::Turned;
    if (shifted.contains(c))
        return VerticalGlyphStyle::UprightShifted;
    // Half-width characters (Latin, signs, half-width kana) lie on their side.
    if (u < 0x2E80 || (u >= 0xFF61 && u <= 0xFF9F))
        return VerticalGlyphStyle::Turned;
    return VerticalGlyphStyle::Upright;
}

QList<VerticalGlyph> LayoutVertical(int x, int y, const QString &text, int charHeight,
                                    const std::function<int(const QString &)> &advance)
{
    QList<VerticalGlyph> glyphs;
    const QString forms = ToVerticalForms(text);
    int cursor = y;
    const int h = charHeight;
    // Hyphens and minus signs are short ticks when turned: "12-5" would read
    // as "一二五". A vertical address takes the long mark in their place.
    static const QString hyphens = QStringLiteral("-\u2010\u2011\u2012\u2013\u2212\uFF0D\uFF70");
    for (int i = 0; i < forms.size(); ++i) {
        QString ch = forms.at(i);
        if (forms.at(i).isHighSurrogate() && i + 1 < forms.size())
            ch += forms.at(++i);
        else if (hyphens.contains(ch.at(0)))
            ch = QStringLiteral("ー");
        const VerticalGlyphStyle style = VerticalStyleOf(ch.at(0));
        const int w = advance ? advance(ch) : h;
        VerticalGlyph g;
        g.text = ch;
        switch (style) {
        case VerticalGlyphStyle::Turned:
            // Turned a quarter clockwise about (x, cursor): its cell then
            // covers x - h .. x across and cursor .. cursor + w down.
            g.origin = QPoint(x, cursor);
            g.rotation = 90;
            cursor += w;
            break;
        case VerticalGlyphStyle::UprightShifted: {
            // Marks and small kana sit at the upper right of their cell.
            const bool mark = QStringLiteral("、。，．").contains(ch);
            const int shift = mark ? h * 6 / 10 : h / 10;
            g.origin = QPoint(x - h + (h - w) / 2 + shift, cursor - shift);
            cursor += h;
            break;
        }
        case VerticalGlyphStyle::Upright:
            g.origin = QPoint(x - h + (h - w) / 2, cursor);
            cursor += h;
            break;
        }
        glyphs << g;
    }
    return glyphs;
}

} // namespace quenlar
