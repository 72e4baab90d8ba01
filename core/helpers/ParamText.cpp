/*
 * Reads and writes parameter texts: CR LF lines holding "[section]" lines with key=value pairs,
 * bracketed named blocks closed by an END line, and separator lists whose items are often
 * name=value pairs. Each text function splits the text with SplitLines, finds lines by index and
 * joins the result with CR LF, so nothing is kept between calls. Section and block headers match
 * without regard to letter case, keys and END lines exactly. List items are 1-based; the list
 * readers split with walkListItems and count with CountListItems. The rest converts numbers,
 * booleans and QVariant values, falling back to a default.
 */
#include "core/helpers/ParamText.h"

#include "platform/TextCodec.h"

#include <limits>

namespace quenlar {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Written after a section that SetSectionValue has to append, so the new section is closed.
const QString kEndLine = QStringLiteral("[END]");

// Only U+0020 counts as blank; an empty text counts as blank-only too.
bool isBlankOnly(const QString &text)
{
    for (QChar ch : text) {
        if (ch != u' ')
            return false;
    }
    return true;
}

bool sameLineNoCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int findLineNoCase(const QStringList &lines, const QString &wanted, int from = 0)
{
    for (int i = from; i < lines.size(); ++i) {
        if (sameLineNoCase(lines.at(i), wanted))
            return i;
    }
    return -1;
}

// Used for END lines, which must match case exactly, while headers use findLineNoCase.
int findLineExact(const QStringList &lines, const QString &wanted, int from)
{
    for (int i = from; i < lines.size(); ++i) {
        if (lines.at(i) == wanted)
            return i;
    }
    return -1;
}

// The key of a key=value line, or a null text when the line has no "=".
QString lineKey(const QString &line)
{
    const int eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq);
}

// Joins lines with CR LF between them, a line preceded by CR LF only once the
// joined text is not empty (so leading empty lines vanish).
QString joinContentLines(const QStringList &lines, int from, int to)
{
    QString joined;
    for (int i = from; i < to; ++i) {
        if (!joined.isEmpty())
            joined += kCrLf;
        joined += lines.at(i);
    }
    return joined;
}

struct BlockMarks {
    QString header;
    QString end;
};

// The first two characters of brackets open and close the marks: name "memo" with "<>" gives
// "<memo>" and "<END>"; a shorter brackets text leaves a side empty.
BlockMarks blockMarks(const QString &name, const QString &brackets)
{
    const QString open = brackets.left(1);
    const QString close = brackets.mid(1, 1);
    return {open + name + close, open + QStringLiteral("END") + close};
}

// Splits a list by a separator text the way the list readers walk it: after a
// match the next item begins one character after the match's first character.
QStringList walkListItems(const QString &list, const QString &separator)
{
    QStringList items;
    if (separator.isEmpty()) {
        items << list;
        return items;
    }
    int start = 0;
    for (;;) {
        const int pos = list.indexOf(separator, start);
        if (pos < 0) {
            items << list.mid(start);
            return items;
        }
        items << list.mid(start, pos - start);
        // "a,,b" with "," gives "a", "" and "b"; "a, b" with ", " gives "a" and " b".
        start = pos + 1;
    }
}

} // namespace

QStringList SplitLines(const QString &text)
{
    return quenlar::splitTextLines(text);
}

// Every line, the last included, gets a CR LF, so a joined text ends with one; an empty list gives
// an empty text.
QString JoinLinesCrLf(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + kCrLf;
    return text;
}

QString StripLineBreaks(const QString &value)
{
    QString clean = value;
    clean.replace(u'\r', u' ');
    clean.replace(u'\n', u' ');
    return clean;
}

QString GetSectionValue(const QString &text, const QString &section, const QString &key,
                        const QString &defaultValue)
{
    const QStringList lines = SplitLines(text);
    // The first line starting with "[" after the header ends the search; lines without "=" are
    // skipped and the first matching key wins.
    const int sectionLine = findLineNoCase(lines, u'[' + section + u']');
    if (sectionLine < 0)
        return defaultValue;
    for (int i = sectionLine + 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(u'['))
            break;
        const QString lineName = lineKey(line);
        if (!lineName.isNull() && lineName == key) {
            const QString value = line.mid(line.indexOf(u'=') + 1);
            // A key present with an empty value still yields the default.
            return value.isEmpty() ? defaultValue : value;
        }
    }
    return defaultValue;
}

void SetSectionValue(QString &text, const QString &section, const QString &key, const QString &value)
{
    QStringList lines = SplitLines(text);
    const QString newLine = StripLineBreaks(key) + u'=' + StripLineBreaks(value);
    const int sectionLine = findLineNoCase(lines, u'[' + section + u']');
    if (sectionLine < 0) {
        // A missing section is appended at the end with its key and a closing "[END]" line.
        lines << u'[' + StripLineBreaks(section) + u']' << newLine << kEndLine;
    } else {
        int i = sectionLine + 1;
        bool replaced = false;
        for (; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            // "[END]", a later section line or any line beginning with "["
            // ends the section; the new key goes in just before it.
            if (line.startsWith(u'['))
                break;
            const QString lineName = lineKey(line);
            if (!lineName.isNull() && lineName == key) {
                lines[i] = newLine;
                replaced = true;
                break;
            }
        }
        // With no match, i is the section's first "[" line or the end of the lines, so the key
        // becomes the section's last entry.
        if (!replaced)
            lines.insert(i, newLine);
    }
    text = JoinLinesCrLf(lines);
}

QString GetSectionBlock(const QString &text, const QString &name, const QString &brackets)
{
    const BlockMarks marks = blockMarks(name, brackets);
    const QStringList lines = SplitLines(text);
    const int header = findLineNoCase(lines, marks.header);
    if (header < 0)
        return QString();
    // With no END line the block runs to the end of the text; joinContentLines drops the content's
    // leading empty lines.
    int end = findLineExact(lines, marks.end, header + 1);
    if (end < 0)
        end = lines.size();
    return joinContentLines(lines, header + 1, end);
}

SectionBlockState SectionBlockStateOf(const QString &text, const QString &name, const QString &brackets)
{
    const BlockMarks marks = blockMarks(name, brackets);
    const QStringList lines = SplitLines(text);
    const int header = findLineNoCase(lines, marks.header);
    if (header < 0)
        return SectionBlockState::Missing;
    // Closed only when an exact END line follows the header.
    return findLineExact(lines, marks.end, header + 1) >= 0 ? SectionBlockState::Closed : SectionBlockState::Unclosed;
}

void SetSectionBlock(QString &text, const QString &name, const QString &brackets, const QString &content)
{
    const BlockMarks marks = blockMarks(name, brackets);
    const QStringList lines = SplitLines(text);
    const int header = findLineNoCase(lines, marks.header);
    if (header < 0) {
        // With no header the block is appended after an empty line; an empty text then begins with
        // two CR LF.
        text = text + kCrLf + kCrLf + marks.header + kCrLf + content + kCrLf + marks.end;
        return;
    }
    const int end = findLineExact(lines, marks.end, header + 1);
    const QString before = joinContentLines(lines, 0, header);
    // Without an END line everything after the header is left out, the new block running to the
    // end of the text.
    const QString after = end < 0 ? QString() : joinContentLines(lines, end + 1, lines.size());
    text = before + kCrLf + kCrLf + marks.header + kCrLf + content + kCrLf + marks.end + kCrLf + kCrLf
        + after;
}

QString ReplaceSectionBlock(const QString &text, const QString &name, const QString &brackets,
                            const QString &newBlock)
{
    const BlockMarks marks = blockMarks(name, brackets);
    const QStringList lines = SplitLines(text);
    const int header = findLineNoCase(lines, marks.header);
    if (header < 0) {
        // When the header is missing, a newBlock that carries its own marks is reduced to its
        // content so the marks are not written twice.
        const bool newHasBlock = findLineNoCase(SplitLines(newBlock), marks.header) >= 0;
        const QString content = newHasBlock ? GetSectionBlock(newBlock, name, brackets) : newBlock;
        const QString lead = text.isEmpty() ? QString() : text + kCrLf + kCrLf;
        return lead + marks.header + kCrLf + content + kCrLf + marks.end;
    }
    const int end = findLineExact(lines, marks.end, header + 1);
    const QString before = joinContentLines(lines, 0, header);
    const QString after = end < 0 ? QString() : joinContentLines(lines, end + 1, lines.size());
    // With the header present, newBlock goes in as given, marks included, between empty lines.
    return before + kCrLf + kCrLf + newBlock + kCrLf + kCrLf + after;
}

QString TextBetween(const QString &text, const QString &startMarker, const QString &endMarker)
{
    const int start = text.indexOf(startMarker);
    // An empty start marker gives an empty text instead of matching at position 0.
    if (start < 0 || startMarker.isEmpty())
        return QString();
    const int from = start + startMarker.size();
    // An empty or missing end marker takes the rest of the text.
    const int end = endMarker.isEmpty() ? -1 : text.indexOf(endMarker, from);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

int CountCommaItems(const QString &list)
{
    return CountListItems(list, QStringLiteral(","));
}

QString GetCommaItem(const QString &list, int n)
{
    return GetListItem(list, QStringLiteral(","), n);
}

int IndexOfCommaItem(const QString &value, const QString &list)
{
    const QStringList items = list.split(u',');
    // A plain split without trimming; indexOf gives -1 for a missing value, which becomes 0 here,
    // while matches come out 1-based.
    const int index = items.indexOf(value);
    return index + 1;
}

int SumCommaItems(const QString &list, int first, int last)
{
    const int count = CountCommaItems(list);
    // Out-of-range bounds give 0; "1,2,x" from 1 to 3 sums to 3, since "x" reads as 0.
    if (first < 1 || first > last || last > count)
        return 0;
    qint64 sum = 0;
    for (int i = first; i <= last; ++i)
        sum += StrToIntSafe(GetCommaItem(list, i));
    return int(sum);
}

QString RemoveCommaItem(const QString &list, const QString &value)
{
    const int position = IndexOfCommaItem(value, list);
    const QStringList items = list.split(u',');
    QStringList kept;
    for (int i = 0; i < items.size(); ++i) {
        // Only the first item equal to value is dropped: "a, b ,c" without "c" gives "a,b".
        if (i + 1 == position)
            continue;
        // Lists of ids: blanks around an item carry no meaning.
        QString item = items.at(i);
        while (item.startsWith(u' '))
            item.remove(0, 1);
        while (item.endsWith(u' '))
            item.chop(1);
        kept << item;
    }
    return JoinListItems(kept, QStringLiteral(","));
}

int CountListItems(const QString &list, const QString &separator)
{
    if (list.isEmpty() || isBlankOnly(list))
        return 0;
    if (separator.isEmpty())
        return 1;
    int count = 1;
    // Searching again from pos + 1 counts separators the way walkListItems steps over them:
    // "a,b,c" gives 3, a blank-only list 0.
    for (int pos = list.indexOf(separator); pos >= 0; pos = list.indexOf(separator, pos + 1))
        ++count;
    return count;
}

QString GetListItem(const QString &list, const QString &separator, int n)
{
    if (n < 1)
        return QString();
    const QStringList items = walkListItems(list, separator);
    // n is 1-based; 0, negatives and n past the last item give an empty text.
    return n <= items.size() ? items.at(n - 1) : QString();
}

int IndexOfListItem(const QString &list, const QString &separator, const QString &value)
{
    const int count = CountListItems(list, separator);
    const QStringList items = walkListItems(list, separator);
    // Bounded by the count, so a blank-only list, which walkListItems still splits into one item,
    // finds nothing.
    for (int i = 0; i < count && i < items.size(); ++i) {
        if (items.at(i) == value)
            return i + 1;
    }
    return 0;
}

QString SetListItem(const QString &list, const QString &separator, const QString &value, int n)
{
    if (list.isEmpty() || isBlankOnly(list))
        return QString();
    QStringList items = walkListItems(list, separator);
    // An n outside the items changes nothing, but the list is still rebuilt with JoinListItems.
    if (n >= 1 && n <= items.size())
        items[n - 1] = value;
    return JoinListItems(items, separator);
}

QString JoinListItems(const QStringList &items, const QString &separator)
{
    QString joined;
    for (const QString &item : items) {
        // The separator goes in only once the joined text is non-empty, so leading empty items
        // vanish: "" and "b" join to "b".
        if (!joined.isEmpty())
            joined += separator;
        joined += item;
    }
    return joined;
}

QString GetPairName(const QString &item)
{
    const int eq = item.indexOf(u'=');
    return eq < 0 ? QString() : item.left(eq);
}

QString GetPairValue(const QString &item)
{
    const int eq = item.indexOf(u'=');
    return eq < 0 ? item : item.mid(eq + 1);
}

QString StripLeadingName(const QString &item)
{
    const int eq = item.indexOf(u'=');
    if (eq < 0)
        return item;
    const QString rest = item.mid(eq + 1);
    // Only an item with a second "=" loses its leading word: "a=b=c" gives "b=c", while "a=b"
    // stays whole.
    return rest.contains(u'=') ? rest : item;
}

QString GetListValue(const QString &list, const QString &name, const QString &defaultValue,
                     const QString &separator)
{
    const int count = CountListItems(list, separator);
    for (int i = 1; i <= count; ++i) {
        // Each item loses a leading word first, so "x=id=5" is found under "id" with the value
        // "5".
        const QString item = StripLeadingName(GetListItem(list, separator, i));
        const int eq = item.indexOf(u'=');
        if (eq >= 0 && item.left(eq) == name) {
            const QString value = item.mid(eq + 1);
            return value.isEmpty() ? defaultValue : value;
        }
    }
    return defaultValue;
}

QString SetCommaValue(const QString &list, const QString &name, const QString &value, bool *ok)
{
    // Comma lists know no quoting: a "," in the value would make two items
    // of one, and a "," or "=" in the name another name. Such a pair is
    // refused and the list stays as it was.
    if (ok)
        *ok = false;
    if (value.contains(u',') || name.isEmpty() || name.contains(u',') || name.contains(u'='))
        return list;
    if (ok)
        *ok = true;
    // Items are matched by their whole name, so "id" never changes "kkid".
    // An item that carries a leading word ("kkid=規定=0") is matched by the
    // name after that word, and keeps the word.
    const QString pair = name + u'=' + StripLineBreaks(value);
    QStringList items = list.split(u',');
    for (QString &item : items) {
        if (GetPairName(item) == name) {
            item = pair;
            return items.join(u',');
        }
        const QString stripped = StripLeadingName(item);
        if (stripped != item && GetPairName(stripped) == name) {
            // The leading word is kept: "x=id=1" set to 2 becomes "x=id=2".
            item = GetPairName(item) + u'=' + pair;
            return items.join(u',');
        }
    }
    // A name not found is appended as a new last item.
    return list + u',' + pair;
}

QString ToAsciiForms(const QString &text)
{
    QString out = text;
    for (QChar &ch : out) {
        const char16_t c = ch.unicode();
        // 0xFEE0 is the distance from the full-width block to ASCII, e.g. U+FF11 becomes "1".
        if (c >= 0xFF01 && c <= 0xFF5E)
            ch = QChar(char16_t(c - 0xFEE0));
    }
    return out;
}

int StrToIntSafe(const QString &text)
{
    QString kept;
    for (QChar ch : ToAsciiForms(text)) {
        const char16_t c = ch.unicode();
        // Every digit and minus sign is kept wherever it stands and all else dropped: "¥1,200"
        // reads as 1200, while "1-2" fails to parse and gives 0, as does a number outside int.
        if ((c >= u'0' && c <= u'9') || c == u'-')
            kept += ch;
    }
    if (kept.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong number = kept.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return 0;
    return int(number);
}

QString EmptyToDefault(const QString &text, const QString &defaultValue)
{
    return text.isEmpty() ? defaultValue : text;
}

int ZeroToDefault(int number, int defaultValue)
{
    return number == 0 ? defaultValue : number;
}

QString ValueToStrDef(const QVariant &value, const QString &defaultValue)
{
    if (value.isNull())
        return defaultValue;
    // Booleans come out as "True" and "False", unlike BoolToText's lower case.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

int ValueToIntDef(const QVariant &value, int defaultValue)
{
    if (value.isNull())
        return defaultValue;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (ok && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        return int(number);
    // A text such as "12.0" still reads as its number.
    const double real = value.toDouble(&ok);
    // int() cuts toward zero, so "12.7" gives 12 and "-1.5" gives -1.
    if (ok && real >= std::numeric_limits<int>::min() && real <= std::numeric_limits<int>::max())
        return int(real);
    return defaultValue;
}

bool ValueToBoolDef(const QVariant &value, bool defaultValue)
{
    if (value.isNull())
        return defaultValue;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString();
    bool ok = false;
    // Numeric text decides first, so "0.0" is false and "2" true; only then are "true", "t",
    // "false" and "f" tried in any letter case.
    const double number = text.toDouble(&ok);
    if (ok)
        return number != 0;
    const QString lower = text.toLower();
    if (lower == u"true" || lower == u"t")
        return true;
    if (lower == u"false" || lower == u"f")
        return false;
    return defaultValue;
}

QString BoolToDigit(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

QString BoolToText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

QString escapeListValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        // "%" is encoded too, so unescapeListValue can tell an encoded character from a literal
        // percent sign: "a,b=1" becomes "a%2Cb%3D1".
        case '%': out += QStringLiteral("%25"); break;
        case ',': out += QStringLiteral("%2C"); break;
        case ';': out += QStringLiteral("%3B"); break;
        case '=': out += QStringLiteral("%3D"); break;
        case '\r': out += QStringLiteral("%0D"); break;
        case '\n': out += QStringLiteral("%0A"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeListValue(const QString &value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        // "a%2Cb" becomes "a,b"; a "%" not followed by valid hex digits is copied as it stands.
        if (value.at(i) == u'%' && i + 2 < value.size()) {
            bool ok = false;
            const int code = value.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
                continue;
            }
        }
        out += value.at(i);
    }
    return out;
}

} // namespace quenlar
