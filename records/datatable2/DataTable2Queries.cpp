// Data table 2's statements.

#include "records/datatable2/DataTable2Queries.h"

#include "core/data/DataModule.h"
#include "core/data/SettingsRows.h"
#include "core/speech/GridSpeech.h"
#include "records/datatable/DataTableCells.h"

#include <QSqlQuery>

namespace quenlar {

using namespace datatable2;

namespace {

// Passed with s1 to changeText for the 基本情報 row; both memo writers below use it when the row has
// to be made.
const QString kBasicName = QStringLiteral("ロック、日付、基本情報登録");

// Each field is prefixed with its table, e.g. table user_t with fields namae1 and hoken gives
// "user_t.namae1, user_t.hoken", so the joined queries stay unambiguous.
QString selectList(const GridColumns &c)
{
    QStringList select;
    for (const mmc &field : c.columns)
        select << c.table + u'.' + field.fieldName;
    return select.join(QStringLiteral(", "));
}

// An empty field list stays empty, so "SELECT " runs straight into the key column with no stray
// leading comma.
QString withComma(const QString &list)
{
    return list.isEmpty() ? list : list + QStringLiteral(", ");
}

} // namespace

GridColumns DataTable2Queries::patientColumns(const Gdat &definitions)
{
    return m_columns.columns(1, definitions, false);
}

GridColumns DataTable2Queries::treatmentColumns(const Gdat &definitions)
{
    return m_columns.columns(3, definitions, false);
}

// The statement must select the grid's fields first, in the columns' order, then the key at
// keyColumn and, when claimColumn >= 0, the claim flag. Cell 0 is the running row number counted
// from 1.
QList<DataTable2Row> DataTable2Queries::rows(const GridColumns &c, const QString &sql, const QVariantList &values,
                                             int keyColumn, int claimColumn, bool weekday)
{
    QList<DataTable2Row> rows;
    QSqlQuery q = m_session.exec(sql, values);
    // Values read by position straight from the query: a record built per
    // row cost more than the rest of the row's cells together.
    const int fields = int(c.columns.size());
    const QList<DataTableCellKind> kinds = DataTableCellKindsOf(c.columns);
    while (q.next()) {
        DataTable2Row row;
        row.cells.reserve(fields + 1);
        row.cells << QString::number(rows.size() + 1);
        // mlista restarts at 0 on each row and is set only after its own cell is formatted, so
        // only fields after mlista in column order are formatted with that row's value.
        int mlista = 0;
        for (int i = 0; i < fields; ++i) {
            const mmc &field = c.columns.at(i);
            const QVariant value = q.value(i);
            row.cells << DataTableCellText(kinds.at(i), field, value, weekday, mlista);
            if (field.fieldName == u"mlista")
                mlista = value.toInt();
        }
        row.id = q.value(keyColumn).toInt();
        // claimColumn -1 leaves every row unclaimed and its number unmarked.
        if (claimColumn >= 0) {
            row.claimed = flagValue(q.value(claimColumn));
            if (row.claimed)
                row.cells[0] = GridSpeech::markedCell(row.cells.at(0), true);
        }
        rows << row;
    }
    return rows;
}

// The key column is placed right after the fields, so its index equals the field count. The inner
// join keeps only patients with at least one treatment of kkid > 0 in the period.
QList<DataTable2Row> DataTable2Queries::patients(const GridColumns &c, int from, int to, int insurance, bool weekday)
{
    // The patients of the period, with their number of treatments as z.c.
    QString sql = QStringLiteral("SELECT ") + withComma(selectList(c))
        + QStringLiteral("user_t.kkid FROM user_t INNER JOIN (SELECT sejyutu_t.kkid, COUNT(sejyutu_t.kkid) AS c "
                         "FROM sejyutu_t WHERE sejyutu_t.kkid > 0 AND sejyutu_t.timeline >= ? AND sejyutu_t.timeline <= ? "
                         "GROUP BY sejyutu_t.kkid) z ON user_t.kkid = z.kkid");
    QVariantList values{from, to};
    // A negative insurance means all types; the filter goes after the join, so it narrows the
    // patients but not the counting.
    if (insurance >= 0) {
        sql += QStringLiteral(" WHERE user_t.slistn6 = ?");
        values << insurance;
    }
    sql += QStringLiteral(" ORDER BY user_t.furigana1, user_t.kkid");
    return rows(c, sql, values, int(c.columns.size()), -1, weekday);
}

// The order here (date, then gikoku1 with NULL sorting as -1, before any non-negative value, then
// sejyutuid) is the same as in firstSyojyo and claimPatients, so "first" means the same row
// everywhere.
QList<DataTable2Row> DataTable2Queries::treatments(const GridColumns &c, int kkid, int from, int to, bool claimMode,
                                                   bool weekday)
{
    const QString sql = QStringLiteral("SELECT ") + withComma(selectList(c))
        + QStringLiteral("sejyutu_t.sejyutuid, sejyutu_t.seikyuchk FROM sejyutu_t WHERE sejyutu_t.kkid = ? "
                         "AND sejyutu_t.timeline >= ? AND sejyutu_t.timeline <= ? "
                         "ORDER BY sejyutu_t.timeline, COALESCE(sejyutu_t.gikoku1, -1), sejyutu_t.sejyutuid");
    // sejyutuid is read at the field count; seikyuchk follows it and is read only in claim mode.
    const int keyColumn = int(c.columns.size());
    return rows(c, sql, {kkid, from, to}, keyColumn, claimMode ? keyColumn + 1 : -1, weekday);
}

// Counts claimed rows in the database as stored now, so claims set on other computers are
// included; rows with kkid 0 or less are left out.
int DataTable2Queries::claimCount(int from, int to)
{
    return m_session
        .scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t WHERE sejyutu_t.kkid > 0 AND sejyutu_t.seikyuchk = ? "
                               "AND sejyutu_t.timeline >= ? AND sejyutu_t.timeline <= ?"),
                {true, from, to})
        .toInt();
}

// Rows with an empty syojyo are skipped, so a patient whose first treatment has none still gets
// the next one's; no match gives an empty string.
QString DataTable2Queries::firstSyojyo(int kkid, int from, int to)
{
    const auto row = m_session.firstRow(
        QStringLiteral("SELECT sejyutu_t.syojyo FROM sejyutu_t WHERE sejyutu_t.kkid = ? AND sejyutu_t.timeline >= ? "
                       "AND sejyutu_t.timeline <= ? AND sejyutu_t.syojyo <> '' "
                       "ORDER BY sejyutu_t.timeline, COALESCE(sejyutu_t.gikoku1, -1), sejyutu_t.sejyutuid"),
        {kkid, from, to});
    return row ? row->value(0).toString() : QString();
}

namespace {
WriteAnswer answerOf(int changed)
{
    return changed > 0 ? WriteAnswer::Stored : WriteAnswer::NothingStored;
}
} // namespace

// Gone is the default and stays when the update changes no row; the lock check and the update
// happen in the same transaction so the lock cannot be set between them.
DataTable2Queries::ClaimWrite DataTable2Queries::setClaim(int sejyutuid, bool claimed, const QString &syojyo,
                                                         const QString &month)
{
    ClaimWrite result = ClaimWrite::Gone;
    m_session.runInTransaction([&] {
        // Under the settings table's write lock: a lock another computer
        // sets now waits until this claim is written.
        const QString memo = SettingsRows(m_session).textForWrite(kSettingsKey, kBasicRow, QStringLiteral("memo3"));
        // Returning from the lambda only leaves it; result already says Locked and the update is
        // not run.
        if (readMonthLock(memo, month).locked) {
            result = ClaimWrite::Locked;
            return;
        }
        if (changedRows(m_session, QStringLiteral("UPDATE sejyutu_t SET seikyuchk = ?, syojyo = ? WHERE sejyutuid = ?"),
                        {claimed, syojyo, sejyutuid}) > 0)
            result = ClaimWrite::Written;
    });
    return result;
}

// Each id must change a row; an empty id list runs no statement at all.
WriteAnswer DataTable2Queries::setSyojyo(const QList<int> &sejyutuids, const QString &syojyo)
{
    AllOrNothing writes(m_session);
    return writes.run([&] {
        for (int id : sejyutuids)
            writes.mustChange(QStringLiteral("UPDATE sejyutu_t SET syojyo = ? WHERE sejyutuid = ?"), {syojyo, id});
    });
}

QString DataTable2Queries::hoken(int kkid)
{
    const auto row = m_session.firstRow(QStringLiteral("SELECT hoken FROM user_t WHERE kkid = ?"), {kkid});
    return row ? row->value(0).toString() : QString();
}

WriteAnswer DataTable2Queries::setHoken(int kkid, const QString &hoken)
{
    return answerOf(changedRows(m_session, QStringLiteral("UPDATE user_t SET hoken = ? WHERE kkid = ?"), {hoken, kkid}));
}

// Zero dates are excluded. For a period 20240401..20240430, next asks for the smallest date after
// 20240430 and otherwise the largest before 20240401; NULL, when there is none, becomes 0.
int DataTable2Queries::adjacentDate(bool next, int from, int to)
{
    const QVariant date = next
        ? m_session.scalar(QStringLiteral("SELECT MIN(timeline) FROM sejyutu_t WHERE timeline > 0 AND timeline > ?"), {to})
        : m_session.scalar(QStringLiteral("SELECT MAX(timeline) FROM sejyutu_t WHERE timeline > 0 AND timeline < ?"),
                           {from});
    return date.isNull() ? 0 : date.toInt();
}

// The rows come sorted by kkid, so one pass groups them: a new entry starts whenever kkid differs
// from the last one.
QList<ClaimPatient> DataTable2Queries::claimPatients(int from, int to)
{
    QList<ClaimPatient> patients;
    QSqlQuery q = m_session.exec(
        QStringLiteral("SELECT sejyutu_t.kkid, user_t.namae1, user_t.hoken, sejyutu_t.syojyo, sejyutu_t.timeline "
                       "FROM sejyutu_t INNER JOIN user_t ON sejyutu_t.kkid = user_t.kkid "
                       "WHERE sejyutu_t.seikyuchk = ? AND sejyutu_t.timeline >= ? AND sejyutu_t.timeline <= ? "
                       "ORDER BY sejyutu_t.kkid, sejyutu_t.timeline, COALESCE(sejyutu_t.gikoku1, -1), sejyutu_t.sejyutuid"),
        {true, from, to});
    while (q.next()) {
        const int kkid = q.value(0).toInt();
        if (patients.isEmpty() || patients.last().kkid != kkid)
            patients << ClaimPatient{kkid, q.value(2).toString(), q.value(1).toString(), q.value(3).toString(), {}};
        // One day per claimed treatment, so two treatments on the same date put that date in
        // twice.
        patients.last().days << q.value(4).toInt();
    }
    return patients;
}

DataTable2Settings DataTable2Queries::settings()
{
    SettingsRows rows(m_session);
    DataTable2Settings s;
    const QString condition = QStringLiteral("key = ? AND s = ?");
    // Claim mode is decided by the 定義 row having an idno; without it fieldText and definitionMemo
    // stay empty.
    s.claimMode = !rows.firstTextWhere(condition, {kSettingsKey, kDefinitionRow}, QStringLiteral("idno")).isEmpty();
    if (s.claimMode) {
        s.fieldText = rows.textOf(kSettingsKey, kDefinitionRow, QStringLiteral("memo2"));
        s.definitionMemo = rows.textOf(kSettingsKey, kDefinitionRow, QStringLiteral("memo3"));
    }
    s.basicMemo = rows.textOf(kSettingsKey, kBasicRow, QStringLiteral("memo2"));
    s.lockMemo = rows.textOf(kSettingsKey, kBasicRow, QStringLiteral("memo3"));
    return s;
}

QString DataTable2Queries::lockMemo()
{
    return SettingsRows(m_session).textOf(kSettingsKey, kBasicRow, QStringLiteral("memo3"));
}

// change only sees and edits the month's own line; the rest of the memo is the text stored now. An
// empty string comes back when changeText gives no value.
QString DataTable2Queries::changeMonthLock(const QString &month, const std::function<void(MonthLock &)> &change)
{
    return SettingsRows(m_session)
        .changeText(
            kSettingsKey, kBasicRow, QStringLiteral("memo3"),
            [&](const QString &stored) {
                MonthLock lock = readMonthLock(stored, month);
                change(lock);
                return withMonthLock(stored, month, lock);
            },
            true, {QStringLiteral("s1")}, {kBasicName})
        .value_or(QString());
}

// change gets the stored memo and returns the whole new one; an empty string comes back when
// changeText gives no value.
QString DataTable2Queries::changeBasicMemo(const std::function<QString(const QString &)> &change)
{
    return SettingsRows(m_session)
        .changeText(kSettingsKey, kBasicRow, QStringLiteral("memo2"), change, true, {QStringLiteral("s1")}, {kBasicName})
        .value_or(QString());
}

} // namespace quenlar
