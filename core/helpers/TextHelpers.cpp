/*
 * Measures, cuts and converts texts character by character, counting a surrogate pair as one
 * character and weighing each character by the byte count that cp932CharBytes gives. The private
 * splitter turns a text into its characters, and the byte-aware copies walk that list from the
 * front or from the back, adding widths until a limit is passed. Width and kana conversions go
 * through ICU transliterators built on each call; case goes through QString. Number readers pass
 * full-width input through ToAsciiForms first, and the key and font lists are built with the
 * comma-list helpers of ParamText.
 */
#include "core/helpers/TextHelpers.h"

#include "core/helpers/ParamText.h"
#include "platform/TextCodec.h"

#include <QFontDatabase>
#include <QLocale>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace quenlar {

namespace {

// The characters of a text, a surrogate pair counting as one.
QStringList characters(const QString &text)
{
    QStringList chars;
    chars.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate without its partner is kept as a character of its own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            chars << text.mid(i, 2);
            ++i;
        } else {
            chars << text.mid(i, 1);
        }
    }
    return chars;
}

int charBytes(const QString &ch)
{
    // The width of the first code point decides, so a surrogate pair is weighed as one character.
    return quenlar::cp932CharBytes(ch.toUcs4().value(0));
}

QString transliterate(const QString &text, const char *id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transliterator(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    // If ICU cannot build the transliterator for this id, the text comes back unchanged.
    if (U_FAILURE(status) || !transliterator)
        return text;
    icu::UnicodeString buffer(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    transliterator->transliterate(buffer);
    return QString(reinterpret_cast<const QChar *>(buffer.getBuffer()), buffer.length());
}

// The two lists pair up item by item: the position of a number in this list picks the letter at
// the same position in the next list.
const char kKanaKeys[] = "51,69,52,53,54,84,71,72,186,66,88,68,82,80,67,81,65,90,87,83,85,73,49,188,75,70,"
                         "86,50,222,189,74,78,221,191,77,55,56,57,79,76,190,187,226,48";
const char16_t kKanaLetters[] = u"ｱ,ｲ,ｳ,ｴ,ｵ,ｶ,ｷ,ｸ,ｹ,ｺ,ｻ,ｼ,ｽ,ｾ,ｿ,ﾀ,ﾁ,ﾂ,ﾃ,ﾄ,ﾅ,ﾆ,ﾇ,ﾈ,ﾉ,ﾊ,ﾋ,ﾌ,ﾍ,ﾎ,ﾏ,ﾐ,ﾑ,ﾒ,ﾓ,ﾔ,ﾕ,"
                                 u"ﾖ,ﾗ,ﾘ,ﾙ,ﾚ,ﾛ,ﾜ";

} // namespace

int CharCount(const QString &text)
{
    return int(characters(text).size());
}

QString MbcsCopy(const QString &text, int start, int count)
{
    const QStringList chars = characters(text);
    if (count == 0) {
        // A byte copy from byte position start: begins with the first
        // character whose first byte lies at or after that position.
        int bytePos = 1;
        QString result;
        for (const QString &ch : chars) {
            // Example with the header's byte rule: in "aｱ漢" with start 3, "a" starts at byte 1 and
            // "ｱ" at byte 2, so the result is "漢".
            if (bytePos >= start)
                result += ch;
            bytePos += charBytes(ch);
        }
        return result;
    }
    // Character copy from position 1; a start below 1 counts as 1. A negative or too large count
    // takes the rest: "abcde", start 2, count 10 gives "bcde".
    const int first = qMax(start, 1) - 1;
    if (first >= chars.size())
        return QString();
    const int available = int(chars.size()) - first;
    const int take = (count < 0 || count > available) ? available : count;
    return chars.mid(first, take).join(QString());
}

QString CutToBytes(const QString &text, int maxBytes)
{
    if (maxBytes < 1)
        return QString();
    QString result;
    int bytes = 0;
    for (const QString &ch : characters(text)) {
        bytes += charBytes(ch);
        // Stops at the first character that does not fit, so a two-byte character is dropped
        // whole: "ab漢" with maxBytes 3 gives "ab".
        if (bytes > maxBytes)
            break;
        result += ch;
    }
    return result;
}

QString RightText(const QString &text, int n)
{
    if (n < 1)
        return QString();
    const QStringList chars = characters(text);
    QString result;
    int bytes = 0;
    for (auto it = chars.crbegin(); it != chars.crend(); ++it) {
        bytes += charBytes(*it);
        if (bytes > n)
            break;
        result.prepend(*it);
    }
    return result;
}

QString RepeatText(const QString &text, int n)
{
    return n <= 0 ? QString() : text.repeated(n);
}

QString ReplaceAll(const QString &text, const QString &oldText, const QString &newText)
{
    // An empty oldText would make replace insert newText between every character.
    if (oldText.isEmpty())
        return text;
    QString result = text;
    // QString::replace walks the given text only, never the inserted text.
    result.replace(oldText, newText);
    return result;
}

QString FirstLine(const QString &text)
{
    return SplitLines(text).value(0);
}

bool IsAllDigits(const QString &text)
{
    for (QChar ch : ToAsciiForms(text)) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    // An empty text also gives true.
    return true;
}

QString DigitsOnly(const QString &text)
{
    QString digits;
    for (QChar ch : ToAsciiForms(text)) {
        if (ch >= u'0' && ch <= u'9')
            digits += ch;
    }
    return digits;
}

QString DigitsOnlyOrZero(const QString &text)
{
    const QString digits = DigitsOnly(text);
    return digits.isEmpty() ? QStringLiteral("0") : digits;
}

QString PadNumber(qint64 number, const QString &pad, int width)
{
    if (width <= 0)
        return QString();
    const QString padded = pad.repeated(width) + QString::number(number);
    // The number is cut from the left when it is wider than width: 42, "0", 5 gives "00042", but
    // 123456 with width 4 gives "3456".
    return padded.right(width);
}

QString FormatThousands(qint64 number, bool showZero)
{
    if (number == 0)
        return showZero ? QStringLiteral("0") : QString();
    const QString digits = QString::number(number < 0 ? -number : number);
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left are a multiple of three: 1234567 gives
        // "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u',';
        grouped += digits.at(i);
    }
    return number < 0 ? u'-' + grouped : grouped;
}

int StrToScaledInt(const QString &text, int factor)
{
    bool ok = false;
    const double value = ToAsciiForms(text).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    // Rounded, not cut: "1.15" millimetres are 115 hundredths, not 114.
    const double scaled = std::round(value * factor);
    // Out of int range gives 0, the same as text that is no number.
    if (scaled < std::numeric_limits<int>::min() || scaled > std::numeric_limits<int>::max())
        return 0;
    return int(scaled);
}

QString ToFullWidth(const QString &text)
{
    // Full-width characters count 2 bytes each, so the result holds at most 127 of them.
    return CutToBytes(LCMapText(text, LCMAP_FULLWIDTH), 255);
}

QString LCMapText(const QString &text, unsigned flags)
{
    QString mapped = text;
    // The flags are applied in a fixed order; when both of a pair are set, the later one wins, so
    // HALFWIDTH|FULLWIDTH ends full-width.
    if (flags & LCMAP_HALFWIDTH)
        mapped = transliterate(mapped, "Fullwidth-Halfwidth");
    if (flags & LCMAP_FULLWIDTH)
        mapped = transliterate(mapped, "Halfwidth-Fullwidth");
    if (flags & LCMAP_KATAKANA)
        mapped = transliterate(mapped, "Hiragana-Katakana");
    if (flags & LCMAP_HIRAGANA)
        mapped = transliterate(mapped, "Katakana-Hiragana");
    if (flags & LCMAP_UPPERCASE)
        mapped = mapped.toUpper();
    if (flags & LCMAP_LOWERCASE)
        mapped = mapped.toLower();
    return mapped;
}

QString KeyToKana(int virtualKey)
{
    const QString keys = QString::fromLatin1(kKanaKeys);
    const int position = IndexOfCommaItem(QString::number(virtualKey), keys);
    if (position == 0)
        return QString();
    // A number not found gives position 0 and an empty text.
    return GetCommaItem(QString::fromUtf16(kKanaLetters), position);
}

QString FontNameList(int kind)
{
    if (kind < 0 || kind > 2)
        return QString();
    // Linux has no separate vertical fonts: the Japanese families are offered
    // again with "@" in front, and the print renderer sets those vertically.
    const QStringList families = QFontDatabase::families();
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    QStringList names;
    // Kind 0 offers both lists, kind 1 only the "@" families and kind 2 only the plain families.
    if (kind != 1)
        names << families;
    if (kind != 2) {
        for (const QString &family : japanese)
            names << u'@' + family;
    }
    QStringList quoted;
    for (const QString &name : names)
        quoted << u'"' + name + u'"';
    // Each name is quoted, so a family name holding a comma stays one item.
    return JoinListItems(quoted, QStringLiteral(","));
}

QString SpokenCheckText(bool flag)
{
    return flag ? QStringLiteral(" ﾁｪｯｸ ") : QStringLiteral(" ﾁｪｯｸ　ﾅｼ ");
}

} // namespace quenlar
