// The list editor's reads and its one-transaction registration.
#include "core/admin/SelectionListEditorQueries.h"

#include "core/data/DataModule.h"
#include "core/data/SettingsRows.h"
#include "platform/db/DbSession.h"

#include <QSqlQuery>

#include <optional>

namespace quenlar::listeditorqueries {

namespace {
// The column of the list name (fi of ETC_T, aid of mlistB_t) and its value.
QString listColumn(const ListEditorRequest &request)
{
    // A details request names its list by treatmentItemId in aid; any other request names it by
    // listName in fi.
    return request.details ? QStringLiteral("aid") : QStringLiteral("fi");
}

QVariant listValue(const ListEditorRequest &request)
{
    return request.details ? QVariant(request.treatmentItemId) : QVariant(request.listName);
}

// The editable columns of the request (every column but the first and the last).
QStringList editableColumns(DbSession &session, const ListEditorRequest &request)
{
    const QList<ListEditorColumn> columns = request.columnList();
    QStringList names;
    // Starts at 1 and stops before the last column, so the first and last columns are never
    // written; each name passes through session.checkedColumn before it enters SQL text.
    for (int i = 1; i + 1 < columns.size(); ++i)
        names << session.checkedColumn(request.tableName(), columns.at(i).field);
    return names;
}

QVariant valueOf(const ListEditorRow &row, const QString &column)
{
    if (column == u"furi")
        return row.furi;
    if (column == u"str")
        return row.str;
    if (column == u"key")
        return row.key;
    if (column == u"kingaku")
        return row.kingaku;
    if (column == u"chk")
        return row.chk;
    // Any other column gives a null QVariant.
    return QVariant();
}

bool isUniqueViolation(const DatabaseError &error)
{
    // The violation is recognised only by the engine's message text, in either letter case.
    const QString m = error.message();
    return m.contains(QStringLiteral("unique"), Qt::CaseInsensitive)
        || m.contains(QStringLiteral("duplicate key"), Qt::CaseInsensitive);
}

QList<int> storeOnce(DbSession &session, const ListEditorRequest &request, const QList<ListWrite> &writes,
                     const QString &computerName)
{
    const QString table = request.tableName();
    // The columns are resolved once and reused for every write of this run.
    const QStringList columns = editableColumns(session, request);
    QList<int> newIds;
    // A correction or deletion of an entry another computer deleted stores
    // nothing of the registration: the list the operator edited is not the
    // list stored.
    AllOrNothing checked(session);
    // A value corrected here and changed on another computer since the
    // list was read: the entry's text as read.
    std::optional<QString> changedEntry;
    const auto work = [&] {
        session.lockTableForWrite(table);
        // The next id is taken after the write lock and counted within this list only.
        int nextId = int(session.nextNumber(table, QStringLiteral("id"), listColumn(request) + QStringLiteral(" = ?"),
                                            {listValue(request)}));
        for (const ListWrite &write : writes) {
            QVariantList values;
            for (const QString &column : columns)
                values << valueOf(write.row, column);
            switch (write.kind) {
            case ListWrite::Insert: {
                // There are three more marks than columns, for id, the list column and sortno.
                QStringList marks(columns.size() + 3, QStringLiteral("?"));
                session.exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (id, ") + listColumn(request)
                                 + (columns.isEmpty() ? QString() : QStringLiteral(", ") + columns.join(QStringLiteral(", ")))
                                 + QStringLiteral(", sortno) VALUES (") + marks.join(QStringLiteral(", ")) + u')',
                             QVariantList{nextId, listValue(request)} + values + QVariantList{write.sortno});
                // Each insert takes the next id in turn, so newIds follows the order of the insert
                // writes.
                newIds << nextId++;
                break;
            }
            case ListWrite::Update: {
                // The order is the registration's own: every stored entry
                // takes its sort number, and an entry gone ends the work.
                checked.mustChange(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET sortno = ? WHERE idno = ?"),
                                   {write.sortno, write.row.idno});
                QStringList assignments;
                QVariantList newValues;
                QStringList conditions{QStringLiteral("idno = ?")};
                QVariantList readValues{write.row.idno};
                for (int i = 0; i < columns.size(); ++i) {
                    const QVariant read = valueOf(write.loaded, columns.at(i));
                    // Only values that differ from the entry as read are written, and each also
                    // becomes a WHERE condition on the read value: str edited from "A" to "B" runs
                    // SET str = ? WHERE idno = ? AND str = ? with "B", the idno and "A".
                    if (values.at(i) == read)
                        continue;
                    assignments << columns.at(i) + QStringLiteral(" = ?");
                    newValues << values.at(i);
                    conditions << columns.at(i) + QStringLiteral(" = ?");
                    readValues << read;
                }
                // An entry whose values all match those read writes only its sort number.
                if (assignments.isEmpty())
                    break;
                if (changedRows(session,
                                QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                    + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ")
                                    + conditions.join(QStringLiteral(" AND ")),
                                newValues + readValues)
                    == 0) {
                    // The text is saved before the throw, so the catch below can raise
                    // ListEntryChanged again whatever DatabaseError leaves run.
                    changedEntry = write.loaded.str;
                    throw ListEntryChanged(write.loaded.str);
                }
                break;
            }
            case ListWrite::Delete:
                checked.mustChange(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE idno = ?"),
                                   {write.row.idno});
                break;
            }
        }
        // The notice runs inside the same work, so it is rolled back together with the writes.
        SettingsRows(session, computerName).postToOthers(QStringLiteral("select"));
    };
    WriteAnswer answer = WriteAnswer::Stored;
    try {
        answer = checked.run(work);
    } catch (const DatabaseError &) {
        if (changedEntry)
            throw ListEntryChanged(*changedEntry);
        throw;
    }
    // A run that reports NothingStored becomes ListEntryGone.
    if (answer == WriteAnswer::NothingStored)
        throw ListEntryGone();
    return newIds;
}
} // namespace

QList<ListEditorRow> load(DbSession &session, const ListEditorRequest &request)
{
    const QString table = request.tableName();
    // furi and kingaku are selected only when the table has them, which shifts the indexes after
    // sortno; next tracks them.
    const bool hasFuri = session.hasColumn(table, QStringLiteral("furi"));
    const bool hasAmount = session.hasColumn(table, QStringLiteral("kingaku"));
    QSqlQuery query = session.exec(QStringLiteral("SELECT idno, id, str, key, chk, sortno")
                                       + (hasFuri ? QStringLiteral(", furi") : QString())
                                       + (hasAmount ? QStringLiteral(", kingaku") : QString())
                                       + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ")
                                       + listColumn(request) + QStringLiteral(" = ? ORDER BY sortno, idno"),
                                   {listValue(request)});
    QList<ListEditorRow> rows;
    while (query.next()) {
        ListEditorRow row;
        row.idno = query.value(0).toInt();
        row.id = query.value(1).toInt();
        row.str = query.value(2).toString();
        row.key = query.value(3).toString();
        row.chk = toBoolTolerant(query.value(4));
        row.sortno = query.value(5).toInt();
        int next = 6;
        if (hasFuri)
            row.furi = query.value(next++).toString();
        if (hasAmount)
            row.kingaku = query.value(next++).toInt();
        row.state = ListRowState::Stored;
        rows << row;
    }
    return rows;
}

QList<int> store(DbSession &session, const ListEditorRequest &request, const QList<ListWrite> &writes,
                 const QString &computerName)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return storeOnce(session, request, writes, computerName);
        } catch (const ListEntryGone &) {
            throw;
        } catch (const ListEntryChanged &) {
            throw;
        } catch (const DatabaseError &e) {
            // Only an id another computer took first is worth a second run.
            if (attempt >= 5 || !isUniqueViolation(e))
                throw;
        }
    }
}

} // namespace quenlar::listeditorqueries
