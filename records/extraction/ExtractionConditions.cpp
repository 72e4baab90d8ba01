// The condition builder of the detailed extraction.

#include "records/extraction/ExtractionConditions.h"

#include "core/helpers/Dates.h"
#include "core/helpers/TextHelpers.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"
#include "core/listwindows/KanaText.h"

namespace quenlar {

namespace {

// The kind comes from the table's definition when schema::findTable knows the table; otherwise it
// is guessed from the column name alone, so a column of an unlisted table still gets a kind.
ColumnKind kindOfColumn(const QString &table, const QString &column)
{
    if (const TableDef *def = schema::findTable(table))
        return def->kindOf(column);
    return schema::kindForFieldName(column);
}

// A range end as the column's integer; 0 when nothing readable was typed.
qint64 rangeValue(const QString &field, ColumnKind kind, const QString &text)
{
    // Empty text gives 0, and callers treat 0 as "no end given": only values above 0 are bound.
    if (text.isEmpty())
        return 0;
    // birthday1 is tested before the column kind, so it is always read by EraDateToYmd, even when
    // its column is of the Date kind.
    if (field == u"birthday1")
        return EraDateToYmd(text);
    if (kind == ColumnKind::Date)
        return DateInputToYmd(text);
    // Other kinds keep what DigitsOnlyOrZero returns, cut to 18 characters: any 18-digit value
    // fits in qint64, whose maximum has 19 digits. toLongLong gives 0 when the text is not a
    // number.
    return DigitsOnlyOrZero(text).left(18).toLongLong();
}

// Gives the bound value for an equality condition. Integer-like kinds go through rangeValue, so an
// exact match uses the same encoding as a range. Flags are true only for "1" or "true" and false
// for anything else. Text is bound as typed.
QVariant typedValue(const QString &field, ColumnKind kind, const QString &text)
{
    switch (kind) {
    case ColumnKind::Date:
    case ColumnKind::Time:
    case ColumnKind::Number:
    case ColumnKind::NullableNumber:
    case ColumnKind::Key: return rangeValue(field, kind, text);
    case ColumnKind::Flag: return text == u"1" || text == u"true";
    case ColumnKind::Text: break;
    }
    return text;
}

} // namespace

// Combo kinds count only when an item after index 0 ("抽出なし") is chosen. Edits count when either
// end holds text, even if that text later converts to 0 and adds no condition.
bool ConditionEntry::hasEntry() const
{
    if (kind == u"C" || kind == u"H")
        return choice > 0;
    return !from.isEmpty() || !to.isEmpty();
}

// Decided by name alone: any name containing hizuke, gikoku or num, plus exactly timeline and
// birthday1. So any field whose name merely contains "num" is treated as a range.
bool IsRangeField(const QString &field)
{
    return field.contains(QStringLiteral("hizuke")) || field == u"timeline" || field.contains(QStringLiteral("gikoku"))
        || field.contains(QStringLiteral("num")) || field == u"birthday1";
}

// Combos pick the phrase from clist or slists in the control name. Edits pick it from gikoku, then
// num, then the date-like names, with a "_2" suffix choosing the upper-end wording. The first
// match wins, so a name holding both gikoku and num gets the gikoku phrase. For example,
// "hizuke1_2" with label L gives L + "いつまでの 文字入力 " + value.
QString ConditionControlSpeech(const QString &label, const QString &controlName, bool isCombo,
                               const QString &value)
{
    QString phrase;
    if (isCombo) {
        if (controlName.contains(QStringLiteral("clist")))
            phrase = QStringLiteral("のチェックリスト ");
        else if (controlName.contains(QStringLiteral("slists")))
            phrase = QStringLiteral("の文字入力または選択 ");
        else
            phrase = QStringLiteral("の選択 ");
        return label + phrase + value;
    }
    const bool upper = controlName.endsWith(QStringLiteral("_2"));
    if (controlName.contains(QStringLiteral("gikoku")))
        phrase = upper ? QStringLiteral("までの 文字入力 ") : QStringLiteral("からの 文字入力 ");
    else if (controlName.contains(QStringLiteral("num")))
        phrase = upper ? QStringLiteral("以下の 文字入力 ") : QStringLiteral("以上の 文字入力");
    else if (controlName.contains(QStringLiteral("hizuke")) || controlName.startsWith(QStringLiteral("timeline"))
             || controlName.startsWith(QStringLiteral("birthday1")))
        phrase = upper ? QStringLiteral("いつまでの 文字入力 ") : QStringLiteral("いつからの 文字入力 ");
    else
        phrase = QStringLiteral("の 文字入力 ");
    return label + phrase + value;
}

// Each entry with input becomes either a parenthesised SQL fragment, whose values are appended in
// the order of its ? marks, or a pattern (field and text in two parallel lists) that never enters
// the SQL. The fragments are joined with AND or OR.
ExtractionConditions BuildExtractionConditions(DbSession &session, const QString &table,
                                               const QList<ConditionEntry> &entries, bool allMustMatch)
{
    // Table and column names are placed directly in the SQL text, so they pass the session's
    // checks first; only values are bound.
    const QString source = session.checkedTable(table);
    ExtractionConditions out;
    QStringList parts;
    // The parentheses keep the inner OR of the unchecked case grouped when fragments are joined
    // with AND. Values are appended in fragment order so the positional ? marks line up.
    auto add = [&](const QString &sql, const QVariantList &values) {
        parts << u'(' + sql + u')';
        out.condition.values += values;
    };
    // Both lists grow together, so patternFields[i] always belongs to patternTexts[i].
    auto addPattern = [&](const QString &field, const QString &text) {
        out.patternFields << field;
        out.patternTexts << text;
    };

    for (const ConditionEntry &e : entries) {
        if (!e.hasEntry())
            continue;
        const QString f = session.checkedColumn(source, e.field);
        const ColumnKind kind = kindOfColumn(source, f);
        // Unchecked matches false or NULL, so rows where the flag was never set count as
        // unchecked.
        if (e.kind == u"H") {
            if (e.choice == Checked)
                add(f + QStringLiteral(" = ?"), {true});
            else if (e.choice == Unchecked)
                add(f + QStringLiteral(" = ? OR ") + f + QStringLiteral(" IS NULL"), {false});
            continue;
        }
        if (e.kind == u"C") {
            // clist fields become a pattern on the chosen item's text (item A gives "*A*"), not an
            // id comparison; other lists compare the stored id.
            if (f.contains(QStringLiteral("clist")))
                addPattern(f, u'*' + e.listText + u'*');
            else
                add(f + QStringLiteral(" = ?"), {e.listId});
            continue;
        }
        // An end that reads as 0 counts as absent. From 5 to 5 gives "f = ?" with 5; from 5 to 9
        // gives both bounds; from 5 alone gives "f >= ?". If both ends are unreadable, nothing is
        // added.
        if (IsRangeField(f)) {
            const qint64 from = rangeValue(f, kind, e.from);
            const qint64 to = rangeValue(f, kind, e.to);
            if (from > 0 && to > 0) {
                if (from == to)
                    add(f + QStringLiteral(" = ?"), {from});
                else
                    add(f + QStringLiteral(" >= ? AND ") + f + QStringLiteral(" <= ?"), {from, to});
            } else if (from > 0) {
                add(f + QStringLiteral(" >= ?"), {from});
            } else if (to > 0) {
                add(f + QStringLiteral(" <= ?"), {to});
            }
            continue;
        }
        // Non-range edits use only the from text.
        QString text = e.from;
        if (f == u"furigana1") {
            // Stars kept; the reading between them normalised.
            const bool head = text.startsWith(u'*');
            // The size check stops a lone "*" from counting as both head and tail. It counts once
            // as head: inner is mid(1, 0), empty. For "*abc*", head and tail are both true and
            // inner is mid(1, 3), "abc".
            const bool tail = text.size() > 1 && text.endsWith(u'*');
            const QString inner = text.mid(head ? 1 : 0, text.size() - (head ? 1 : 0) - (tail ? 1 : 0));
            text = (head ? QStringLiteral("*") : QString()) + NormalizeKanaText(inner)
                + (tail ? QStringLiteral("*") : QString());
        }
        // A star at either end turns the text into a pattern that the run tests row by row. A star
        // elsewhere stays part of the compared value.
        if (text.startsWith(u'*') || text.endsWith(u'*'))
            addPattern(f, text);
        else
            add(f + QStringLiteral(" = ?"), {typedValue(f, kind, text)});
    }
    // With no fragments the SQL is empty while patterns may still exist; isEmpty checks both.
    out.condition.sql = parts.join(allMustMatch ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    return out;
}

} // namespace quenlar
