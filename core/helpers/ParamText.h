#pragma once
// Parameter texts, blocks, comma lists, lists with any separator, name=value
// lists and the small conversions with a default. Plain functions without
// state; none of them throws.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace quenlar {

// Lines: cut at CR LF, lone CR and lone LF; a trailing break makes no empty
// last line. Lines are never trimmed.
QStringList SplitLines(const QString &text);
// Every line followed by CR LF.
QString JoinLinesCrLf(const QStringList &lines);
// A value stored inside a parameter text or a list never carries a line break.
QString StripLineBreaks(const QString &value);

// Parameter texts
QString GetSectionValue(const QString &text, const QString &section, const QString &key,
                        const QString &defaultValue = QString());
void SetSectionValue(QString &text, const QString &section, const QString &key, const QString &value);

// Blocks; the bracket pair is a two-character text such as "[]" or "{}".
QString GetSectionBlock(const QString &text, const QString &name, const QString &brackets);
// Whether the block is there and closed by its end line: a file cut short
// inside the block has the header alone.
enum class SectionBlockState { Missing, Unclosed, Closed };
SectionBlockState SectionBlockStateOf(const QString &text, const QString &name, const QString &brackets);
void SetSectionBlock(QString &text, const QString &name, const QString &brackets, const QString &content);
QString ReplaceSectionBlock(const QString &text, const QString &name, const QString &brackets,
                            const QString &newBlock);
QString TextBetween(const QString &text, const QString &startMarker, const QString &endMarker);

// Comma lists (positions from 1)
int CountCommaItems(const QString &list);
QString GetCommaItem(const QString &list, int n);
int IndexOfCommaItem(const QString &value, const QString &list);
int SumCommaItems(const QString &list, int first, int last);
QString RemoveCommaItem(const QString &list, const QString &value);

// Lists with any separator
int CountListItems(const QString &list, const QString &separator);
QString GetListItem(const QString &list, const QString &separator, int n);
int IndexOfListItem(const QString &list, const QString &separator, const QString &value);
QString SetListItem(const QString &list, const QString &separator, const QString &value, int n);
// Joining rule of the list builders: each item preceded by the separator
// only once the text built so far is not empty.
QString JoinListItems(const QStringList &items, const QString &separator);

// Name=value items and lists
QString GetPairName(const QString &item);
QString GetPairValue(const QString &item);
QString StripLeadingName(const QString &item);
QString GetListValue(const QString &list, const QString &name, const QString &defaultValue,
                     const QString &separator = QStringLiteral(","));
// Sets name=value in a comma list of name=value items. A value holding ","
// (or a name holding "," or "=") is refused: the list comes back unchanged
// and *ok is false.
QString SetCommaValue(const QString &list, const QString &name, const QString &value, bool *ok = nullptr);

// Values with a default. The number conversions never throw: text that is no
// 32-bit integer gives 0 (or the caller's default).
int StrToIntSafe(const QString &text);
// The text with the full-width digits, letters and signs an input method
// types (U+FF01 to U+FF5E: "４０１", "０９：３０") in their ASCII forms; what
// every reader of a date, time or number applies first.
QString ToAsciiForms(const QString &text);
QString EmptyToDefault(const QString &text, const QString &defaultValue);
int ZeroToDefault(int number, int defaultValue);
QString ValueToStrDef(const QVariant &value, const QString &defaultValue);
int ValueToIntDef(const QVariant &value, int defaultValue);
bool ValueToBoolDef(const QVariant &value, bool defaultValue);
QString BoolToDigit(bool flag);
QString BoolToText(bool flag);

// Values inside a comma list or a name=value list: "%" "," ";" "=" and line
// breaks as %25 %2C %3B %3D %0D %0A, so a name or an address never cuts the
// list; readers take them back with unescapeListValue.
QString escapeListValue(const QString &value);
QString unescapeListValue(const QString &value);

} // namespace quenlar
