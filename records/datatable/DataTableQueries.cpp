// The data table's grid columns and queries.

#include "records/datatable/DataTableQueries.h"

#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Schema.h"
#include "platform/db/WorkDatabase.h"
#include "records/datatable/DataTableCells.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace quenlar {

namespace {

// True when any name has part anywhere in it, so a shown furigana2 counts as furigana being shown.
bool containsPart(const QStringList &names, const QString &part)
{
    for (const QString &name : names)
        if (name.contains(part))
            return true;
    return false;
}

QString qualified(const QString &table, const QString &column)
{
    return table + u'.' + column;
}

} // namespace

// Builds a grid's column set. The shown fields come first, then any hidden fields the queries sort
// or key on that no shown field already carries, then the receipt amount on Grid3. The captions
// start with the row-number column.
GridColumns DataTableQueries::columns(int grid, const Gdat &definitions, bool receiptShown)
{
    GridColumns c;
    c.grid = grid;
    // An empty table name in the definitions falls back to the grid's standard record table.
    c.table = m_session.checkedTable(definitions.tableName.isEmpty() ? schema::recordTable(grid)
                                                                     : definitions.tableName);
    c.keyField = schema::recordKey(grid);
    const ShownFields fields = ShownFieldsOf(m_session, c.table, definitions, false);
    c.columns = fields.columns;
    c.fieldList = fields.names;
    c.captions << QStringLiteral("No") << fields.titles;
    c.copyField = fields.copyField;
    if (grid == 1) {
        // Column numbers count the No column as 0, so a field at list index 2 is column 3 and a
        // missing field gives 0.
        c.furiganaColumn = int(c.fieldList.indexOf(QStringLiteral("furigana1"))) + 1;
        c.nameColumn = int(c.fieldList.indexOf(QStringLiteral("namae1"))) + 1;
        c.honorificColumn = int(c.fieldList.indexOf(QStringLiteral("slistn1"))) + 1;
    }
    // The checks below run against the shown names only, taken before anything is appended.
    const QStringList shown = c.fieldList;
    if (grid == 1 && !containsPart(shown, QStringLiteral("furigana")))
        c.fieldList << QStringLiteral("furigana1");
    if ((grid == 2 || grid == 3) && !containsPart(shown, QStringLiteral("timeline")))
        c.fieldList << QStringLiteral("timeline");
    if (grid == 3 && !containsPart(shown, QStringLiteral("gikoku")))
        c.fieldList << QStringLiteral("gikoku1");
    // The receipt field gets a caption but no entry in columns; cellsFrom finds it by its place in
    // fieldList.
    if (grid == 3 && receiptShown) {
        c.fieldList << QStringLiteral("ryosyu");
        c.captions << QStringLiteral("領収");
        c.receiptColumn = true;
    }
    return c;
}

// Selects every listed field, then the key columns, and records in fieldCount where the keys
// start. The keys are kkid, plus karteid and timeline from Grid2 on, plus sejyutuid on Grid3.
GridQuery DataTableQueries::baseQuery(const GridColumns &c) const
{
    GridQuery q;
    QStringList select;
    for (const QString &field : c.fieldList)
        select << qualified(c.table, field);
    q.fieldCount = int(select.size());
    QStringList keys{qualified(c.table, QStringLiteral("kkid"))};
    if (c.grid >= 2)
        keys << qualified(c.table, QStringLiteral("karteid")) << qualified(c.table, QStringLiteral("timeline"));
    if (c.grid == 3)
        keys << qualified(c.table, QStringLiteral("sejyutuid"));
    q.keys = keys.join(QStringLiteral(", "));
    // Keys are appended after fieldCount was taken, so on Grid3 with five fields the keys sit at
    // positions 5 to 8.
    select << keys;
    q.select = select.join(QStringLiteral(", "));
    return q;
}

// Quick extraction replaces the recent and active filters entirely. Otherwise the two combine, and
// their values are bound in the order their placeholders appear in the text.
GridQuery DataTableQueries::patients(const GridColumns &c, const PatientFilter &filter)
{
    GridQuery q = baseQuery(c);
    const QString t = c.table;
    q.from = QStringLiteral(" FROM ") + t;
    if (filter.quickExtraction) {
        // The work table's name comes from the settings: a real table that is
        // not one of the lasting ones.
        const QString w = filter.workTable.toLower();
        // The name is pasted into the SQL text, so only a lowercase identifier is accepted, and
        // the name of a schema table is refused.
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
        if (!plain.match(w).hasMatch() || schema::findTable(w))
            throw DatabaseError(QStringLiteral("抽出用の作業表の名前が正しくありません:") + filter.workTable);
        // Read from its own file where it has one.
        AttachedWorkTable(m_session, w);
        m_session.checkedTable(w);
        q.from += QStringLiteral(" INNER JOIN ") + w + QStringLiteral(" ON ") + qualified(t, QStringLiteral("kkid"))
            + QStringLiteral(" = ") + qualified(w, QStringLiteral("kkid")) + QStringLiteral(" WHERE ")
            + qualified(w, QStringLiteral("tyusyutuchk")) + QStringLiteral(" = ?");
        // Only work-table rows whose tyusyutuchk is true are joined.
        q.values << true;
    } else {
        if (filter.recentSince > 0) {
            // Patients with a treatment since the cut-off, as a subquery.
            q.from += QStringLiteral(" INNER JOIN (SELECT sejyutu_t.kkid FROM sejyutu_t WHERE sejyutu_t.timeline >= ?"
                                     " GROUP BY sejyutu_t.kkid) z ON ")
                + qualified(t, QStringLiteral("kkid")) + QStringLiteral(" = z.kkid");
            q.values << filter.recentSince;
        }
        if (filter.activeFilter == 2 || filter.activeFilter == 3) {
            q.from += QStringLiteral(" WHERE ") + qualified(t, QStringLiteral("kadouchk")) + QStringLiteral(" = ?");
            // Filter 2 binds true (active only) and 3 binds false; filter 1 or any other value
            // adds no condition.
            q.values << (filter.activeFilter == 2);
        }
    }
    // The key breaks ties of the reading, so every row has one place.
    q.orderBy = qualified(t, QStringLiteral("furigana1")) + QStringLiteral(", ") + qualified(t, QStringLiteral("kkid"));
    return q;
}

// Grid2 lists one patient's complaints with the earliest timeline first, karteid breaking ties.
GridQuery DataTableQueries::complaints(const GridColumns &c, int patientId)
{
    GridQuery q = baseQuery(c);
    q.from = QStringLiteral(" FROM ") + c.table + QStringLiteral(" WHERE ") + qualified(c.table, QStringLiteral("kkid"))
        + QStringLiteral(" = ?");
    q.values << patientId;
    q.orderBy = qualified(c.table, QStringLiteral("timeline")) + QStringLiteral(", ")
        + qualified(c.table, QStringLiteral("karteid"));
    return q;
}

GridQuery DataTableQueries::treatments(const GridColumns &c, int complaintId)
{
    GridQuery q = baseQuery(c);
    q.from = QStringLiteral(" FROM ") + c.table + QStringLiteral(" WHERE ")
        + qualified(c.table, QStringLiteral("karteid")) + QStringLiteral(" = ?");
    q.values << complaintId;
    // An empty time sorts first on both engines.
    q.orderBy = qualified(c.table, QStringLiteral("timeline")) + QStringLiteral(", COALESCE(")
        + qualified(c.table, QStringLiteral("gikoku1")) + QStringLiteral(", -1), ")
        + qualified(c.table, QStringLiteral("sejyutuid"));
    return q;
}

namespace {

// Ages are reckoned on today; the clock is read only where a column shows one.
QDate todayFor(const QList<DataTableCellKind> &kinds)
{
    return kinds.contains(DataTableCellKind::Birthday) ? AppContext::instance().clock().today() : QDate();
}

// The cells of a row from its values by position (a record or a plain list).
template <typename Values>
QStringList cellsFrom(const GridColumns &c, const QList<DataTableCellKind> &kinds, const Values &values,
                      int rowNumber, bool weekday, const QDate &today = QDate())
{
    QStringList cells;
    cells.reserve(int(c.captions.size()));
    // The first cell is the row number shown under the No caption.
    cells << QString::number(rowNumber);
    // Carries the value of the mlista field to the cells after it; cells before that field get 0.
    int mlista = 0;
    for (int i = 0; i < c.columns.size(); ++i) {
        const mmc &field = c.columns.at(i);
        // Values are read by position, so the shown columns must lead the select list, as
        // baseQuery keeps them.
        const QVariant value = values.value(i);
        cells << DataTableCellText(kinds.at(i), field, value, weekday, mlista, today);
        if (field.fieldName == u"mlista")
            mlista = value.toInt();
    }
    // The receipt amount is found by its place in fieldList and shown as a whole number, 0 when
    // null.
    if (c.receiptColumn)
        cells << QString::number(values.value(int(c.fieldList.indexOf(QStringLiteral("ryosyu")))).toLongLong());
    return cells;
}

} // namespace

QStringList DataTableQueries::cellsOf(const GridColumns &c, const QSqlRecord &record, int rowNumber, bool weekday)
{
    return cellsFrom(c, DataTableCellKindsOf(c.columns), record, rowNumber, weekday);
}

QStringList DataTableQueries::cellsOf(const GridColumns &c, const QVariantList &values, int rowNumber, bool weekday)
{
    return cellsFrom(c, DataTableCellKindsOf(c.columns), values, rowNumber, weekday);
}

// Reads only the keys of the rows, without building cells.
QList<DataTableRowKey> DataTableQueries::keys(const GridColumns &c, const GridQuery &query)
{
    QList<DataTableRowKey> keys;
    QSqlQuery q = m_session.exec(query.keysSql(), query.values);
    // size() can be -1 when the driver cannot tell the count, so space is reserved only for a
    // known count.
    if (q.size() > 0)
        keys.reserve(q.size());
    // Values read straight from the query: no record is built per row.
    while (q.next()) {
        DataTableRowKey key;
        // Positions 0 to 3 follow baseQuery's key order. Complaint and date stay 0 on Grid1, and
        // the treatment id stays 0 on Grids 1 and 2.
        key.patientId = q.value(0).toInt();
        if (c.grid >= 2) {
            key.complaintId = q.value(1).toInt();
            key.date = q.value(2).toInt();
        }
        if (c.grid == 3)
            key.treatmentId = q.value(3).toInt();
        keys << key;
    }
    return keys;
}

// Formats every row at once. The day is read once, so a whole fill reckons ages on the same date.
QList<DataTableRow> DataTableQueries::rows(const GridColumns &c, const GridQuery &query, bool weekday)
{
    QList<DataTableRow> rows;
    QSqlQuery q = m_session.exec(query.orderedSql(), query.values);
    const int columns = q.record().count();
    const int k = query.fieldCount;
    const QList<DataTableCellKind> kinds = DataTableCellKindsOf(c.columns);
    const QDate today = todayFor(kinds);
    // Values read straight from the query: no record is built per row.
    QVariantList values;
    while (q.next()) {
        values.clear();
        values.reserve(columns);
        for (int i = 0; i < columns; ++i)
            values << q.value(i);
        DataTableRowKey key;
        key.patientId = values.value(k).toInt();
        if (c.grid >= 2) {
            key.complaintId = values.value(k + 1).toInt();
            key.date = values.value(k + 2).toInt();
        }
        if (c.grid == 3)
            key.treatmentId = values.value(k + 3).toInt();
        // Row numbers run from 1 in the order the query returns the rows.
        rows << DataTableRow{cellsFrom(c, kinds, values, int(rows.size()) + 1, weekday, today), key};
    }
    return rows;
}

// Builds a source that reads rows in blocks on demand. The column set is copied into a shared
// pointer so the formatter stays valid after c is gone. The maker is called per block and reads a
// fresh day each time.
std::shared_ptr<LazyKeyedGridRowSource> DataTableQueries::rowSource(const GridColumns &c, const GridQuery &query,
                                                                    bool weekday)
{
    LazyKeyedGridRowSource::Statement statement;
    statement.select = query.select;
    statement.from = query.from;
    statement.values = query.values;
    // The patients' order (see patients()), the key last.
    statement.order = {qualified(c.table, QStringLiteral("furigana1")), qualified(c.table, QStringLiteral("kkid"))};
    // Ages are reckoned on the day each block is read.
    const auto columns = std::make_shared<const GridColumns>(c);
    const QList<DataTableCellKind> kinds = DataTableCellKindsOf(c.columns);
    return std::make_shared<LazyKeyedGridRowSource>(
        m_session, statement, int(c.captions.size()), LazyKeyedGridRowSource::FormatterMaker([columns, kinds, weekday] {
            const QDate today = todayFor(kinds);
            return [columns, kinds, weekday, today](const QVariantList &values, int rowNumber) {
                return cellsFrom(*columns, kinds, values, rowNumber, weekday, today);
            };
        }));
}

// With a lazy patient source only the patient id is known. On a list, an index out of range gives
// a default key.
DataTableRowKey DataTableKeys::at(int index) const
{
    if (m_patients) {
        DataTableRowKey key;
        key.patientId = m_patients->keyAt(index);
        return key;
    }
    return m_list.value(index);
}

// Matches the grid's own id: the patient on Grid1, the complaint on Grid2, the treatment
// otherwise. Returns the first match on duplicates and -1 when no row has it.
int DataTableKeys::indexOf(int grid, int id) const
{
    if (m_patients)
        return m_patients->indexOf(id);
    for (int r = 0; r < m_list.size(); ++r) {
        const DataTableRowKey &key = m_list.at(r);
        if ((grid == 1 ? key.patientId : grid == 2 ? key.complaintId : key.treatmentId) == id)
            return r;
    }
    return -1;
}

// For the lazy source this lists every patient id, each key carrying only its patientId.
QList<DataTableRowKey> DataTableKeys::all() const
{
    if (!m_patients)
        return m_list;
    QList<DataTableRowKey> keys;
    for (const int id : m_patients->allKeys()) {
        DataTableRowKey key;
        key.patientId = id;
        keys << key;
    }
    return keys;
}

// Empty when no patient has that kkid.
QString DataTableQueries::patientName(int kkid)
{
    const std::optional<QSqlRecord> row = m_session.firstRow(QStringLiteral("SELECT namae1 FROM user_t WHERE kkid = ?"), {kkid});
    return row ? row->value(0).toString() : QString();
}

} // namespace quenlar
