// Reading normalisation and the kana table of the extraction searches.

#include "records/extraction/ReadingKana.h"

#include "core/helpers/TextHelpers.h"

#include <QStringList>

namespace quenlar::readingkana {

namespace {

// The katakana and hiragana lists run in parallel, so position i in one matches position i in the
// other. The long-vowel mark appears only in the katakana list and passes through unchanged.
const QString kKatakana = QStringLiteral(
    "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワンァィゥェォャュョヲッ"
    "ガギグゲゴザジズゼゾダヂヅデドバビブベボヴパピプペポー");
const QString kHiragana = QStringLiteral(
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわんぁぃぅぇぉゃゅょをっ"
    "がぎぐげござじずぜぞだぢづでどばびぶべぼヴぱぴぷぺぽ");
// These are two parallel lists of 20 kana each, unvoiced and voiced.
const QString kUnvoiced = QStringLiteral("カキクケコサシスセソタチツテトハヒフヘホ");
const QString kVoiced = QStringLiteral("ガギグゲゴザジズゼゾダヂヅデドバビブベボ");

} // namespace

// Hiragana becomes katakana, the full-width space is kept, and any other character, such as Latin
// letters, digits or kanji, is dropped. For example, "やまだ 1" gives "ヤマダ".
QString normalize(const QString &text)
{
    // Full width first: half-width kana become katakana with their marks joined.
    QString wide = LCMapText(QString(text).replace(u'-', QStringLiteral("ー")), LCMAP_FULLWIDTH);
    // Spacing voiced marks become combining ones, so that NFC joins them to the kana before them.
    wide = wide.replace(QChar(0x309B), QChar(0x3099)).replace(QChar(0x309C), QChar(0x309A));
    wide = wide.normalized(QString::NormalizationForm_C);
    QString out;
    for (const QChar c : wide) {
        if (c == QChar(0x3000) || kKatakana.contains(c)) {
            out += c;
            continue;
        }
        const qsizetype i = kHiragana.indexOf(c);
        if (i >= 0)
            out += kKatakana.at(i);
    }
    return out;
}

QString tableKana(int row, int column)
{
    // Ten rows of five kana. The ヤ and ワ rows repeat letters to fill all five columns.
    static const QStringList rows{
        QStringLiteral("アイウエオ"), QStringLiteral("カキクケコ"), QStringLiteral("サシスセソ"),
        QStringLiteral("タチツテト"), QStringLiteral("ナニヌネノ"), QStringLiteral("ハヒフヘホ"),
        QStringLiteral("マミムメモ"), QStringLiteral("ヤヤユヨヨ"), QStringLiteral("ラリルレロ"),
        QStringLiteral("ワワワワワ")};
    // Out-of-range positions give an empty string. For example, tableKana(2, 3) gives "ク".
    if (row < 1 || row > rows.size() || column < 1 || column > 5)
        return {};
    return rows.at(row - 1).mid(column - 1, 1);
}

QString voiced(const QString &kana)
{
    // Only one kana is looked up. "カ" gives "ガ", while "ア", or text longer than one character,
    // gives an empty string.
    if (kana.size() != 1)
        return {};
    const qsizetype i = kUnvoiced.indexOf(kana.at(0));
    return i < 0 ? QString() : kVoiced.mid(i, 1);
}

} // namespace quenlar::readingkana
