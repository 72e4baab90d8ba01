/*
 * Builds the three totals results and the widget-free texts of the totals window. Each builder
 * takes the checked amount fields and sets fields and titles in its statement's column order. It
 * then runs the statement, watched when a step is given, and turns the rows into cell texts,
 * summing every column from the first sum on into totalsRow. An empty amount list gives an empty
 * result before any statement runs. The helpers read row 1 as the first data row and the row after
 * the last as the totals row.
 */
#include "accounts/totals/Totals.h"

#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/listwindows/CsvLines.h"
#include "core/helpers/SpokenWords.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

namespace quenlar {

namespace {

// Heading of the kei column, and the end of the staff totals label.
const QString kTotal = QStringLiteral("合計");

// Group and amount headings come from teiginamesyutoku with 3; the patient columns use 1.
QString amountTitle(const QString &field)
{
    return teiginamesyutoku(field, 3);
}

// Titles of the amount columns and kei.
QStringList amountTitles(const QStringList &amounts)
{
    // One heading per amount field, then 合計 for kei, so two amounts give three titles lined up
    // with num1, num2, kei.
    QStringList titles;
    for (const QString &field : amounts)
        titles << amountTitle(field);
    titles << kTotal;
    return titles;
}

using Row = QVariantList;

// The rows of a totals statement. With a step, the one statement runs
// watched by the engine and its figure is reported as it grows (a cancel
// from the step stops it).
QList<Row> fetchRows(TotalsQueries &queries, int from, int to, const SqlStatement &statement, const WorkStep &step)
{
    // Without a step the statement runs at once and each record is copied value by value in column
    // order; finish releases the query before the rows are returned.
    if (!step) {
        QList<Row> rows;
        QSqlQuery query = queries.run(statement);
        const int columns = query.record().count();
        while (query.next()) {
            Row row;
            for (int c = 0; c < columns; ++c)
                row << query.value(c);
            rows << row;
        }
        query.finish();
        return rows;
    }
    // A throw from the step is not caught here and leaves to the caller.
    return queries.runWatched(statement, from, to, step);
}

// Turns the rows into cells. Columns before firstSum are the group
// columns, given to label(); the others are amounts added to totals.
void readRows(const QList<Row> &rows, int firstSum, TotalsResult &result,
              const std::function<QStringList(const Row &)> &label)
{
    // The width comes from result.fields, not the row: a short row reads a missing value as an
    // invalid QVariant, which gives 0.
    const int columns = int(result.fields.size());
    // Every column from firstSum on is summed, raiin included for patients: with kkid, furigana1,
    // namae1, raiin, num1, kei and firstSum 3, totals holds raiin, num1 and kei, and rows with
    // raiin 2 and 3 total 5.
    QList<qint64> totals(columns - firstSum, 0);
    for (const Row &row : rows) {
        QStringList cells = label(row);
        for (int c = firstSum; c < columns; ++c) {
            const qint64 value = row.value(c).toLongLong();
            totals[c - firstSum] += value;
            cells << QString::number(value);
        }
        result.rows << cells;
    }
    // The sums follow the label cells the builder already put into totalsRow.
    for (qint64 total : totals)
        result.totalsRow << QString::number(total);
}

} // namespace

// Keeps shown definition fields with num in any case, then only those found as columns of
// sejyutu_t, lower-cased and without repeats, so NUM1 and num1 give one num1.
QStringList TotalsAmountFields(DbSession &session)
{
    QStringList names;
    for (const mmc &field : TeigiGdat[3].fields)
        if (field.shown && field.fieldName.contains(QLatin1String("num"), Qt::CaseInsensitive))
            names << field.fieldName;
    return TotalsQueries(session).checkedAmountColumns(names);
}

TotalsResult BuildPatientTotals(DbSession &session, int from, int to, int sortOrder, const WorkStep &step)
{
    TotalsResult result;
    const QStringList amounts = TotalsAmountFields(session);
    // The result keeps no fields, so isEmpty() holds and no statement runs.
    if (amounts.isEmpty())
        return result;
    result.fields = QStringList{QStringLiteral("kkid"), QStringLiteral("furigana1"), QStringLiteral("namae1"),
                                QStringLiteral("raiin")}
                    + amounts + QStringList{QStringLiteral("kei")};
    for (const QString &field : {QStringLiteral("kkid"), QStringLiteral("furigana1"), QStringLiteral("namae1")}) {
        const QString title = teiginamesyutoku(field, 1);
        // The patients' definitions rarely name the id; the column still needs a heading to be read.
        result.titles << (title.isEmpty() && field == u"kkid" ? QStringLiteral("ID") : title);
    }
    result.titles << QStringLiteral("来院") << amountTitles(amounts);

    // Sort order 2 sorts by total, 3 by visits, and any other value (1, 0, 7) by reading.
    const auto order = sortOrder == 2   ? PatientTotalsOrder::Total
                       : sortOrder == 3 ? PatientTotalsOrder::Visits
                                        : PatientTotalsOrder::Reading;
    TotalsQueries queries(session);
    const QList<Row> rows =
        fetchRows(queries, from, to, TotalsQueries::patientTotals(amounts, from, to, order), step);
    const QString label = QStringLiteral("患者別合計");
    // The label fills all three label cells so the window can merge them into one span.
    result.totalsRow = {label, label, label};
    result.labelColumns = 3;
    readRows(rows, 3, result, [](const Row &row) {
        return QStringList{row.at(0).toString(), row.at(1).toString(), row.at(2).toString()};
    });
    return result;
}

TotalsResult BuildItemTotals(DbSession &session, int from, int to, int detailKind, const WorkStep &step)
{
    TotalsResult result;
    const QStringList amounts = TotalsAmountFields(session);
    if (amounts.isEmpty())
        return result;
    // Only detail kind 2 adds mlistb as a second group column; any other value groups by mlista
    // alone.
    const bool withDetail = detailKind == 2;
    const QStringList groups = withDetail ? QStringList{QStringLiteral("mlista"), QStringLiteral("mlistb")}
                                          : QStringList{QStringLiteral("mlista")};
    result.fields = groups + amounts + QStringList{QStringLiteral("kei")};
    for (const QString &group : groups)
        result.titles << amountTitle(group);
    result.titles << amountTitles(amounts);

    TotalsQueries queries(session);
    const QList<Row> rows =
        fetchRows(queries, from, to, TotalsQueries::itemTotals(amounts, from, to, withDetail), step);
    for (const QString &group : groups)
        result.totalsRow << amountTitle(group);
    result.labelColumns = int(groups.size());
    readRows(rows, int(groups.size()), result, [withDetail](const Row &row) {
        // The item id in column 0 becomes its mlista text; the detail is looked up by item and
        // detail id together.
        const int item = row.at(0).toInt();
        QStringList cells{GetEtcListText(QStringLiteral("mlista"), item)};
        if (withDetail) {
            // A detail without a list entry reads as an empty one.
            QString detail = words::NoRecords;
            GetMlistbText(item, row.at(1).toInt(), detail);
            cells << detail;
        }
        return cells;
    });
    return result;
}

TotalsResult BuildStaffTotals(DbSession &session, int from, int to, const WorkStep &step)
{
    TotalsResult result;
    const QStringList amounts = TotalsAmountFields(session);
    if (amounts.isEmpty())
        return result;
    result.fields = QStringList{QStringLiteral("tanto")} + amounts + QStringList{QStringLiteral("kei")};
    result.titles << amountTitle(QStringLiteral("tanto")) << amountTitles(amounts);

    TotalsQueries queries(session);
    const QList<Row> rows = fetchRows(queries, from, to, TotalsQueries::staffTotals(amounts, from, to), step);
    result.totalsRow << amountTitle(QStringLiteral("tanto")) + kTotal;
    result.labelColumns = 1;
    readRows(rows, 1, result,
             [](const Row &row) { return QStringList{GetEtcListText(QStringLiteral("tanto"), row.at(0).toInt())}; });
    return result;
}

TotalsResult BuildTotals(DbSession &session, int kind, int from, int to, int sortOrder, int detailKind,
                         const WorkStep &step)
{
    // Kind 2 gives items, 3 staff, and 1 or any other value patients; the sort order reaches only
    // patients, the detail kind only items.
    switch (kind) {
    case 2:
        return BuildItemTotals(session, from, to, detailKind, step);
    case 3:
        return BuildStaffTotals(session, from, to, step);
    default:
        return BuildPatientTotals(session, from, to, sortOrder, step);
    }
}

namespace totals {

QString caption(int kind, int view, int from, int to)
{
    // The end date is added for every view after the first; in the first view only when it is
    // positive and differs from from.
    QString period = FormatYmd(from, QStringLiteral("年月日"));
    // A period from the period dialog may span days in the day view; its end is said then too.
    if (view > 1 || (to != from && to > 0))
        period += u'～' + FormatYmd(to, QStringLiteral("年月日"));
    return GetCommaItem(QStringLiteral("患者別,施術別,担当別"), kind) + QStringLiteral("一覧表 ")
           + GetCommaItem(QStringLiteral("日間,週間,月間,年間,日付指定"), view) + QStringLiteral(" 期間 ") + period;
}

bool isRightAligned(const QString &field)
{
    return field.contains(QLatin1String("num")) || field == u"kei" || field == u"idno" || field == u"raiin";
}

namespace {

// Grid row r (1 the first data row, the last the totals row).
QStringList cellsOfRow(const TotalsResult &result, int row)
{
    // With five data rows, rows 1 to 5 give data, 6 the totals row and 0 or 7 an empty list;
    // without data rows every row gives an empty list.
    if (row >= 1 && row <= result.rows.size())
        return result.rows.at(row - 1);
    if (row == result.rows.size() + 1 && !result.rows.isEmpty())
        return result.totalsRow;
    return {};
}

} // namespace

QString rowSpeech(const TotalsResult &result, int kind, int row, int startColumn)
{
    const QStringList cells = cellsOfRow(result, row);
    QString text;
    int first = startColumn;
    // A missing cell reads as empty, so the totals row of an empty result still names each title.
    const bool totalsRow = row == result.rows.size() + 1;
    if (kind == 1 && totalsRow && startColumn == 0) {
        text = cells.value(0);
        first = result.labelColumns;
    }
    for (int c = first; c < result.titles.size(); ++c)
        text += u' ' + result.titles.at(c) + u' ' + cells.value(c);
    return text;
}

QStringList csvLines(const TotalsResult &result)
{
    auto line = [](const QStringList &cells) {
        QStringList quoted;
        for (const QString &cell : cells)
            quoted << CsvQuoted(cell);
        return quoted.join(u',');
    };
    QStringList lines{line(result.titles)};
    for (const QStringList &row : result.rows)
        lines << line(row);
    if (!result.rows.isEmpty())
        lines << line(result.totalsRow);
    return lines;
}

QString csvFileName(const QString &chosen)
{
    // Only the part after the last / is checked: /a.b/report gets .csv, /x/report.txt stays.
    const QString name = chosen.mid(chosen.lastIndexOf(u'/') + 1);
    return name.contains(u'.') ? chosen : chosen + QStringLiteral(".csv");
}

int menuCommand(const QString &menuName, int tag)
{
    // Weekday Tag 33 gives 133 and month Tag 42 gives 154, which hensyu reads as start weekday 3
    // and start month 4; other menus' Tags pass unchanged.
    if (menuName == u"kijunyoubig")
        return StartWeekdayCommand + tag - 30;
    if (menuName == u"SyukeiTukiHen")
        return StartMonthCommand + tag - 38;
    return tag;
}

} // namespace totals

} // namespace quenlar
