// Kana readings and the rows they lead to, without widgets.
#include "core/listwindows/KanaText.h"

#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/GridSpeech.h"

namespace quenlar {

namespace {

// kUnvoiced and kVoiced are aligned position by position: the index of カ in one is the index of ガ
// in the other.
const QString kUnvoiced = QStringLiteral("カキクケコサシスセソタチツテトハヒフヘホ");
const QString kVoiced = QStringLiteral("ガギグゲゴザジズゼゾダヂヅデドバビブベボ");

// kHiragana is aligned with kKatakana, so a hiragana's index gives its katakana; the trailing ー of
// kKatakana has no hiragana partner.
const QString kKatakana = QStringLiteral(
    "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワンァィゥェォャュョヲッ"
    "ガギグゲゴザジズゼゾダヂヅデドバビブベボヴパピプペポー");
const QString kHiragana = QStringLiteral(
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわんぁぃぅぇぉゃゅょをっ"
    "がぎぐげござじずぜぞだぢづでどばびぶべぼヴぱぴぷぺぽ");

// The ヤ and ワ rows repeat kana to fill five columns, so row 8 column 2 gives ヤ and every column of
// row 10 gives ワ.
const char16_t *const kTableRows[] = {u"アイウエオ", u"カキクケコ", u"サシスセソ", u"タチツテト", u"ナニヌネノ",
                                       u"ハヒフヘホ", u"マミムメモ", u"ヤヤユヨヨ", u"ラリルレロ", u"ワワワワワ"};

// ASCII blanks only: the full-width blank belongs to the text.
QString trimAsciiBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first);
}

// The first character of a cell in full width, so that a half-width reading
// ("ｶﾞ") compares as its full-width kana ("ガ").
QString firstFullWidthChar(const QString &cellText)
{
    const QString trimmed = trimAsciiBlanks(cellText);
    if (trimmed.isEmpty())
        return QString();
    // Two characters are widened because a half-width voiced kana is a base plus a separate mark;
    // left(1) then keeps the one full-width character.
    return LCMapText(trimmed.left(2), LCMAP_FULLWIDTH).left(1);
}

int lastRow(const GridCells &grid)
{
    return grid.gridRowCount() - 1;
}

} // namespace

QString VoicedPartner(const QString &kana)
{
    // Only a single character is looked up; ア, or a text of two characters, comes back unchanged.
    const qsizetype at = kana.size() == 1 ? kUnvoiced.indexOf(kana) : -1;
    return at < 0 ? kana : kVoiced.mid(at, 1);
}

QString KanaOfKey(int key)
{
    const QString halfWidth = KeyToKana(key);
    return halfWidth.isEmpty() ? QString() : LCMapText(halfWidth, LCMAP_FULLWIDTH);
}

int FindKanaRow(const GridCells &grid, int column, int currentRow, int key)
{
    const QString kana = KanaOfKey(key);
    if (kana.isEmpty())
        return 0;
    const QString voiced = VoicedPartner(kana);
    const int last = lastRow(grid);
    auto matches = [&](int row) {
        const QString first = firstFullWidthChar(grid.cell(column, row));
        return !first.isEmpty() && (first == kana || first == voiced);
    };
    // The search first runs below the current row, then wraps to row 1. Example: current row 5,
    // last row 8, only row 3 matching: rows 6 to 8 fail and the second loop returns 3. The current
    // row itself is found only by the wrap.
    if (currentRow < last) {
        for (int row = currentRow + 1; row <= last; ++row) {
            if (matches(row))
                return row;
        }
    }
    for (int row = 1; row <= last; ++row) {
        if (matches(row))
            return row;
    }
    return 0;
}

int KanaGroupCode(const QString &cellText, int mode)
{
    static const char16_t *const rows[] = {u"アイウエオ", u"カキクケコ", u"サシスセソ", u"タチツテト", u"ナニヌネノ",
                                           u"ハヒフヘホ", u"マミムメモ", u"ヤユヨ",     u"ラリルレロ"};
    QString first = firstFullWidthChar(cellText);
    if (first.isEmpty())
        return 0;
    // A voiced first kana is mapped to its unvoiced form so カ and ガ share a code; "ガッコウ" gives 21,
    // or 2 in mode 2.
    if (kVoiced.contains(first))
        first = kUnvoiced.mid(kVoiced.indexOf(first), 1);
    int code = 0;
    // ワ has its own code 100 (10 in mode 2); a first character in none of the rows, such as ン,
    // gives 0.
    if (first == u"ワ") {
        code = 100;
    } else {
        for (int r = 0; r < 9 && code == 0; ++r) {
            const qsizetype at = QString::fromUtf16(rows[r]).indexOf(first);
            if (at >= 0)
                code = (r + 1) * 10 + int(at) + 1;
        }
    }
    return mode == 2 ? code / 10 : code;
}

int FindKanaGroupRow(const GridCells &grid, int currentRow, int key, int mode, int column)
{
    const int last = lastRow(grid);
    if (currentRow < 1 || currentRow > last)
        return 0;
    const int group = KanaGroupCode(grid.cell(column, currentRow), mode);
    // The scan stops at the first row of another group, so PageUp lands on the last row of the
    // group above. Example in mode 2: rows 4 to 6 in group 2, row 3 in group 1; from row 5 PageUp
    // gives 3.
    if (key == KeyPageUp) {
        for (int row = currentRow - 1; row >= 1; --row) {
            if (KanaGroupCode(grid.cell(column, row), mode) != group)
                return row;
        }
    } else {
        for (int row = currentRow + 1; row <= last; ++row) {
            if (KanaGroupCode(grid.cell(column, row), mode) != group)
                return row;
        }
    }
    return 0;
}

QString NormalizeKanaText(const QString &text)
{
    QString dashed = text;
    // The hyphen is replaced before widening, so it becomes the long-vowel mark; widened digits,
    // letters and kanji then fall out. Example: "やま-だ1" gives "ヤマーダ".
    dashed.replace(u'-', QStringLiteral("ー"));
    const QString wide = LCMapText(dashed, LCMAP_FULLWIDTH);
    QString result;
    for (const QChar ch : wide) {
        if (ch == QChar(0x3000) || kKatakana.contains(ch)) {
            result += ch;
            continue;
        }
        const qsizetype at = kHiragana.indexOf(ch);
        if (at >= 0)
            result += kKatakana.at(at);
    }
    return result;
}

QString GetTableKana(int row, int column)
{
    if (row < 1 || row > 10 || column < 1 || column > 5)
        return QString();
    return QString::fromUtf16(kTableRows[row - 1]).mid(column - 1, 1);
}

QString GetVoicedKana(const QString &kana)
{
    const qsizetype at = kana.size() == 1 ? kUnvoiced.indexOf(kana) : -1;
    return at < 0 ? QString() : kVoiced.mid(at, 1);
}

} // namespace quenlar
