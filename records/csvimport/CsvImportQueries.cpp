/*
 * Writes the imported rows with one prepared INSERT, run once per row inside a single transaction
 * of the session. Table and column names go through the session's checks before they enter the SQL
 * text, and values are passed only as bound parameters. A cancel from the progress step becomes a
 * DatabaseError inside the transaction so that the transaction rolls back, and it becomes
 * WorkCancelled again outside.
 */
#include "records/csvimport/CsvImportQueries.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quenlar::csvimport {

int insertRows(DbSession &session, const QString &table, const QStringList &fields,
               const QList<QStringList> &rows, const WorkStep &step)
{
    const QString checkedTable = session.checkedTable(table);
    QStringList columns;
    for (const QString &field : fields)
        columns << session.checkedColumn(checkedTable, field);
    // With no checked columns there is no statement and no transaction, and 0 is returned at once.
    if (columns.isEmpty())
        return 0;
    // A patient brought in from elsewhere is one the practice sees.
    const bool active = checkedTable == u"user_t" && !columns.contains(QStringLiteral("kadouchk"))
                        && session.hasColumn(checkedTable, QStringLiteral("kadouchk"));
    // kadouchk is added only for user_t, only when the table has that column and the file does not
    // already supply it; it is bound true at the position after the file's columns.
    QStringList names = columns;
    if (active)
        names << QStringLiteral("kadouchk");
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO ") + checkedTable + QStringLiteral(" (") + names.join(u',')
                        + QStringLiteral(") VALUES (") + marks.join(u',') + u')';

    int done = 0;
    // A cancel goes through the transaction as an error, so it rolls back.
    bool cancelled = false;
    auto report = [&] {
        if (!step)
            return;
        try {
            step(done, rows.size());
        } catch (const WorkCancelled &) {
            cancelled = true;
            throw DatabaseError(QStringLiteral("データ取り込みを中止しました"));
        }
    };
    try {
        session.runInTransaction([&] {
            // Prepared once, bound for every row.
            QSqlQuery query(session.database());
            if (!query.prepare(sql))
                throw DatabaseError(query.lastError().text());
            for (const QStringList &row : rows) {
                for (int c = 0; c < columns.size(); ++c)
                    query.bindValue(c, row.value(c).isNull() ? QStringLiteral("") : row.value(c)); // empty, never NULL
                if (active)
                    query.bindValue(int(columns.size()), true);
                if (!query.exec())
                    throw DatabaseError(query.lastError().text());
                ++done;
                report();
            }
        });
    } catch (const DatabaseError &) {
        // cancelled tells a cancel apart from a real database failure, since both arrive here as
        // DatabaseError.
        if (cancelled)
            throw WorkCancelled();
        throw;
    }
    return done;
}

} // namespace quenlar::csvimport
