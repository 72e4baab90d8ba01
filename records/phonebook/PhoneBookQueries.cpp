// The phone book's columns and list.

#include "records/phonebook/PhoneBookQueries.h"

#include "core/data/SqlGridRowSource.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Schema.h"
#include "platform/db/WorkDatabase.h"
#include "records/datatable/DataTableCells.h"

#include <QRegularExpression>
#include <QSqlRecord>

namespace quenlar {

PhoneBookColumns PhoneBookQueries::columns(const Gdat &definitions)
{
    PhoneBookColumns c;
    // When the definitions name no table, tel_t is used; either way the name passes checkedTable.
    c.table = m_session.checkedTable(definitions.tableName.isEmpty() ? QStringLiteral("tel_t") : definitions.tableName);
    const ShownFields fields = ShownFieldsOf(m_session, c.table, definitions, true);
    c.columns = fields.columns;
    c.fieldList = fields.names;
    c.titles << QStringLiteral("No") << fields.titles;
    c.copyField = fields.copyField;
    // Grid column 0 is "No", hence the + 1: furigana1 as the third shown field gives column 3, and
    // a field that is not shown gives -1 + 1 = 0.
    c.furiganaColumn = int(c.fieldList.indexOf(QStringLiteral("furigana1"))) + 1;
    c.selectList = c.fieldList;
    bool reading = false;
    for (const QString &name : c.fieldList)
        reading = reading || name.contains(QStringLiteral("furigana"));
    // When no shown field is a reading, furigana1 is read after the shown fields. cellsOf reads
    // only the first columns.size() values, so it never reaches this extra field.
    if (!reading)
        c.selectList << QStringLiteral("furigana1");
    return c;
}

PhoneBookQuery PhoneBookQueries::list(const PhoneBookColumns &c, const QString &workTable)
{
    PhoneBookQuery q;
    const QString t = c.table;
    QStringList select;
    for (const QString &field : c.selectList)
        select << t + u'.' + field;
    q.keys = t + QStringLiteral(".telid, ") + t + QStringLiteral(".furigana1");
    // The key and reading go after every shown field, so the shown fields keep record positions 0
    // onward.
    select << q.keys;
    q.select = select.join(QStringLiteral(", "));
    q.from = QStringLiteral(" FROM ") + t;
    if (!workTable.isEmpty()) {
        const QString w = workTable.toLower();
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
        // The name is put into the SQL text, so it must be a plain lower-case identifier and must
        // not be one of the schema's own tables; anything else throws.
        if (!plain.match(w).hasMatch() || schema::findTable(w))
            throw DatabaseError(QStringLiteral("抽出用の作業表の名前が正しくありません:") + workTable);
        // Read from its own file where it has one.
        AttachedWorkTable(m_session, w);
        m_session.checkedTable(w);
        q.from += QStringLiteral(" INNER JOIN ") + w + QStringLiteral(" ON ") + t + QStringLiteral(".telid = ") + w
            + QStringLiteral(".telid WHERE ") + w + QStringLiteral(".tyusyutuchk = ?");
        // The mark flag is bound as a value, not written into the text.
        q.values << true;
    }
    // Rows are ordered by reading, and telid breaks ties. keys and rowSource both use this order,
    // so key i - 1 belongs to grid row i.
    q.orderBy = t + QStringLiteral(".furigana1, ") + t + QStringLiteral(".telid");
    return q;
}

QList<PhoneBookKey> PhoneBookQueries::keys(const PhoneBookQuery &query)
{
    QList<PhoneBookKey> keys;
    const QString sql = QStringLiteral("SELECT ") + query.keys + query.from
        + QStringLiteral(" ORDER BY ") + query.orderBy;
    QSqlQuery q = m_session.exec(sql, query.values);
    while (q.next())
        keys << PhoneBookKey{q.value(0).toInt(), q.value(1).toString().left(1)};
    return keys;
}

QStringList PhoneBookQueries::cellsOf(const PhoneBookColumns &c, const QSqlRecord &record, int rowNumber, bool weekday)
{
    QStringList cells;
    cells.reserve(int(c.titles.size()));
    // The first cell is the row number; shown field i then fills cell i + 1 from record value i.
    cells << QString::number(rowNumber);
    for (int i = 0; i < c.columns.size(); ++i)
        cells << DataTableCellText(c.columns.at(i), record.value(i), weekday);
    return cells;
}

std::shared_ptr<GridRowSource> PhoneBookQueries::rowSource(const PhoneBookColumns &c, const PhoneBookQuery &query,
                                                           bool weekday)
{
    return std::make_shared<SqlGridRowSource>(
        m_session, QStringLiteral("SELECT ") + query.select + query.from, query.orderBy, query.values,
        [c, weekday](const QSqlRecord &record, int rowNumber) { return cellsOf(c, record, rowNumber, weekday); },
        // Readings are never NULL and the key breaks their ties.
        SqlGridRowSource::Paging::Key);
}

} // namespace quenlar
