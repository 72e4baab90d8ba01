// The data table's grid columns and queries.

#include "records/datatable/DataTableQueries.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/Schema.h"
#include "records/datatable/DataTableCells.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace quenlar {

namespace {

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

GridColumns DataTableQueries::columns(int grid, const Gdat &definitions, bool receiptShown)
{
    GridColumns c;
    c.grid = grid;
    c.table = m_session.checkedTable(definitions.tableName.isEmpty() ? schema::recordTable(grid)
                                                                     : definitions.tableName);
    c.keyField = schema::recordKey(grid);
    c.captions << QStringLiteral("No");
    for (const mmc &field : definitions.fields) {
        if (field.copy)
            c.copyField = true;
        if (!field.shown)
            continue;
        const QString name = field.fieldName.toLower();
        // A definition may name a column the database lacks; it is left out.
        if (!m_session.hasColumn(c.table, name))
            continue;
        mmc shown = field;
        shown.fieldName = name;
        c.columns << shown;
        c.fieldList << name;
        c.captions << FieldTitle(field);
    }
    if (grid == 1) {
        c.furiganaColumn = int(c.fieldList.indexOf(QStringLiteral("furigana1"))) + 1;
        c.nameColumn = int(c.fieldList.indexOf(QStringLiteral("namae1"))) + 1;
        c.honorificColumn = int(c.fieldList.indexOf(QStringLiteral("slistn1"))) + 1;
    }
    const QStringList shown = c.fieldList;
    if (grid == 1 && !containsPart(shown, QStringLiteral("furigana")))
        c.fieldList << QStringLiteral("furigana1");
    if ((grid == 2 || grid == 3) && !containsPart(shown, QStringLiteral("timeline")))
        c.fieldList << QStringLiteral("timeline");
    if (grid == 3 && !containsPart(shown, QStringLiteral("gikoku")))
        c.fieldList << QStringLiteral("gikoku1");
    if (grid == 3 && receiptShown) {
        c.fieldList << QStringLiteral("ryosyu");
        c.captions << QStringLiteral("領収");
        c.receiptColumn = true;
    }
    return c;
}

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
    select << keys;
    q.select = select.join(QStringLiteral(", "));
    return q;
}

GridQuery DataTableQueries::patients(const GridColumns &c, const PatientFilter &filter)
{
    GridQuery q = baseQuery(c);
    const QString t = c.table;
    q.from = QStringLiteral(" FROM ") + t;
    if (filter.quickExtraction) {
        // The work table's name comes from the settings: a real table that is
        // not one of the lasting ones.
        const QString w = filter.workTable.toLower();
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
        if (!plain.match(w).hasMatch() || schema::findTable(w))
            throw DatabaseError(QStringLiteral("抽出用の作業表の名前が正しくありません:") + filter.workTable);
        m_session.checkedTable(w);
        q.from += QStringLiteral(" INNER JOIN ") + w + QStringLiteral(" ON ") + qualified(t, QStringLiteral("kkid"))
            + QStringLiteral(" = ") + qualified(w, QStringLiteral("kkid")) + QStringLiteral(" WHERE ")
            + qualified(w, QStringLiteral("tyusyutuchk")) + QStringLiteral(" = ?");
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
            q.values << (filter.activeFilter == 2);
        }
    }
    // The key breaks ties of the reading, so every row has one place.
    q.orderBy = qualified(t, QStringLiteral("furigana1")) + QStringLiteral(", ") + qualified(t, QStringLiteral("kkid"));
    return q;
}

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

DataTableRowKey DataTableQueries::keyOf(const GridColumns &c, const QSqlRecord &record, int fieldCount)
{
    DataTableRowKey key;
    key.patientId = record.value(fieldCount).toInt();
    if (c.grid >= 2) {
        key.complaintId = record.value(fieldCount + 1).toInt();
        key.date = record.value(fieldCount + 2).toInt();
    }
    if (c.grid == 3)
        key.treatmentId = record.value(fieldCount + 3).toInt();
    return key;
}

QStringList DataTableQueries::cellsOf(const GridColumns &c, const QSqlRecord &record, int rowNumber, bool weekday)
{
    QStringList cells;
    cells.reserve(int(c.captions.size()));
    cells << QString::number(rowNumber);
    int mlista = 0;
    for (int i = 0; i < c.columns.size(); ++i) {
        const mmc &field = c.columns.at(i);
        const QVariant value = record.value(i);
        cells << DataTableCellText(field, value, weekday, mlista);
        if (field.fieldName == u"mlista")
            mlista = value.toInt();
    }
    if (c.receiptColumn)
        cells << QString::number(record.value(int(c.fieldList.indexOf(QStringLiteral("ryosyu")))).toLongLong());
    return cells;
}

QList<DataTableRowKey> DataTableQueries::keys(const GridColumns &c, const GridQuery &query)
{
    QList<DataTableRowKey> keys;
    QSqlQuery q = m_session.exec(query.keysSql(), query.values);
    while (q.next())
        keys << keyOf(c, q.record(), 0);
    return keys;
}

QList<DataTableRow> DataTableQueries::rows(const GridColumns &c, const GridQuery &query, bool weekday)
{
    QList<DataTableRow> rows;
    QSqlQuery q = m_session.exec(query.orderedSql(), query.values);
    while (q.next()) {
        const QSqlRecord record = q.record();
        rows << DataTableRow{cellsOf(c, record, int(rows.size()) + 1, weekday), keyOf(c, record, query.fieldCount)};
    }
    return rows;
}

namespace {

class KeyedPatientRows : public GridRowSource
{
public:
    KeyedPatientRows(DbSession &session, const GridColumns &columns, const GridQuery &base,
                     const QList<DataTableRowKey> &keys, bool weekday)
        : m_session(session)
        , m_columns(columns)
        , m_sql(QStringLiteral("SELECT ") + base.select + QStringLiteral(" FROM ") + columns.table
                + QStringLiteral(" WHERE ") + qualified(columns.table, QStringLiteral("kkid")) + QStringLiteral(" IN ("))
        , m_keyColumn(base.fieldCount)
        , m_weekday(weekday)
    {
        m_ids.reserve(keys.size());
        for (const DataTableRowKey &key : keys)
            m_ids << key.patientId;
    }

    int rowCount() override { return int(m_ids.size()); }

    QList<QStringList> rows(int first, int count) override
    {
        QList<QStringList> rows;
        const int end = qMin(int(m_ids.size()), first + qMax(0, count));
        // Blocks of a bounded number of bound values.
        constexpr int kChunk = 500;
        for (int from = qMax(0, first); from < end; from += kChunk) {
            const int to = qMin(end, from + kChunk);
            QVariantList values;
            QStringList marks;
            for (int i = from; i < to; ++i) {
                values << m_ids.at(i);
                marks << QStringLiteral("?");
            }
            QHash<int, QSqlRecord> found;
            QSqlQuery q = m_session.exec(m_sql + marks.join(u',') + u')', values);
            while (q.next())
                found.insert(q.value(m_keyColumn).toInt(), q.record());
            for (int i = from; i < to; ++i) {
                const auto it = found.constFind(m_ids.at(i));
                if (it != found.constEnd())
                    rows << DataTableQueries::cellsOf(m_columns, *it, i + 1, m_weekday);
                else
                    rows << goneRow(i + 1);
            }
        }
        return rows;
    }

private:
    QStringList goneRow(int rowNumber) const
    {
        QStringList cells{QString::number(rowNumber)};
        while (cells.size() < m_columns.captions.size())
            cells << QString();
        return cells;
    }

    DbSession &m_session;
    GridColumns m_columns;
    QString m_sql;
    int m_keyColumn;
    bool m_weekday;
    QList<int> m_ids;
};

} // namespace

std::shared_ptr<GridRowSource> DataTableQueries::rowSource(const GridColumns &c, const QList<DataTableRowKey> &keys,
                                                           bool weekday)
{
    return std::make_shared<KeyedPatientRows>(m_session, c, baseQuery(c), keys, weekday);
}

QString DataTableQueries::patientName(int kkid)
{
    const std::optional<QSqlRecord> row = m_session.firstRow(QStringLiteral("SELECT namae1 FROM user_t WHERE kkid = ?"), {kkid});
    return row ? row->value(0).toString() : QString();
}

} // namespace quenlar
