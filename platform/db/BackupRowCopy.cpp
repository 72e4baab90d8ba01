#include "platform/db/BackupRowCopy.h"

#include "platform/db/BackupFile.h"
#include "platform/db/BackupFolder.h"
#include "platform/db/BackupPostgresCopy.h"
#include "platform/db/NativeConnection.h"
#include "platform/db/RestoreKeep.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <linux/magic.h>
#include <sys/vfs.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <utility>

namespace quenlar {

namespace backup {

namespace {

// The statements that make the table's indexes (everything after its
// CREATE TABLE), run once its rows are in.
QStringList indexStatements(const TableDef &table, DbEngine engine)
{
    return schema::createStatements(table, engine).mid(1);
}

void detachQuietly(DbSession &session)
{
    QSqlQuery query(session.database());
    query.exec(QStringLiteral("DETACH DATABASE restore_source"));
}

// Every column the source table really has: the target gains, with a
// matching type, each column it lacks (a column a practice added), so no
// column is lost on the way. The schema's columns come first.
QStringList copyEveryColumn(DbSession &from, DbSession &to, const TableDef &table)
{
    const QStringList present = from.columns(table.name);
    QStringList result;
    for (const ColumnDef &column : table.columns)
        if (present.contains(column.name))
            result << column.name;
    const QSqlRecord record = from.database().record(table.name);
    const QStringList there = to.columns(table.name);
    for (const QString &column : present) {
        if (result.contains(column) || !isPlainIdentifier(column))
            continue;
        if (!there.contains(column)) {
            const QString type = schema::columnTypeForMetaType(record.field(column).metaType().id(), to.engine());
            to.exec(QStringLiteral("ALTER TABLE ") + table.name + QStringLiteral(" ADD COLUMN ") + column + u' ' + type);
        }
        result << column;
    }
    return result;
}

// How much of a file being copied SQLite reads through a map of it: each
// index build reads the whole table again, and a page read through the map
// is not copied out of the kernel's cache first. Only on this computer's
// own disks: on a share or a removable stick a read that fails through a
// map ends the program, where a plain read gives an error the backup says.
QString copyMapBytes(const QString &path)
{
    struct statfs where {};
    const QByteArray folder = QFileInfo(path).absolutePath().toLocal8Bit();
    if (::statfs(folder.constData(), &where) != 0)
        return QStringLiteral("0");
    switch (static_cast<unsigned long>(where.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        return QStringLiteral("2147418112");
    default:
        return QStringLiteral("0");
    }
}

// A backup file being written from PostgreSQL. A cache far smaller than
// the file: pages go out as the copy grows (the file has no journal) and
// their memory is reused, where a cache holding the whole file costs a
// fresh allocation for every page. Index sorts run on helper threads.
void openFileForCopy(DbSession &file, const QString &path)
{
    openScratchFile(file, path);
    file.exec(QStringLiteral("PRAGMA cache_size=-32768"));
    file.exec(QStringLiteral("PRAGMA mmap_size=") + copyMapBytes(path));
    file.exec(QStringLiteral("PRAGMA threads=2"));
}

// Copies tables into a backup file in one transaction of the file: each
// table made, its rows copied, then its indexes built over the rows (which
// costs less than keeping them up row by row).
void copyTablesFromPostgres(DbSession &server, DbSession &file, const QStringList &tables, LaneTally &tally,
                            const std::function<void()> &tableDone = {})
{
    file.runInTransaction([&] {
        // On the caller's thread, its stop also interrupts the file's index
        // builds (never the rollback that follows).
        std::optional<SqliteStopWatch> watch;
        if (tally.tellsMeter)
            watch.emplace(file, tally.meter);
        for (const QString &name : tables) {
            if (tally.stopped() || (tally.tellsMeter && tally.meter.stopping()))
                throw DatabaseError(QStringLiteral("バックアップを中止しました。"));
            const TableDef *table = schema::findTable(name);
            file.exec(schema::createStatements(*table, DbEngine::SQLite).constFirst());
            const QStringList columns = copyEveryColumn(server, file, *table);
            copyTableFromPostgres(server, file, *table, columns, tally);
            for (const QString &sql : indexStatements(*table, DbEngine::SQLite))
                file.exec(sql);
            if (tableDone)
                tableDone();
        }
    });
    if (!tally.tellsMeter)
        tally.meter.rowsCopiedElsewhere(std::exchange(tally.pending, 0));
}

// Opens the session's REPEATABLE READ READ ONLY transaction, one snapshot
// of the server's data for every table, and names that snapshot for
// another connection to take (empty when the server gives none; the
// transaction is then opened again without it).
QString beginSnapshot(DbSession &session, std::optional<DbTransaction> &transaction)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Fa-f-]+$"));
    const auto begin = [&] {
        transaction.emplace(session);
        session.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    };
    begin();
    try {
        const QString id = session.scalar(QStringLiteral("SELECT pg_export_snapshot()")).toString();
        if (plain.match(id).hasMatch())
            return id;
    } catch (const DatabaseError &) {
        transaction.reset();
        begin();
    }
    return {};
}

// A second connection to the server that copies some of the tables into a
// file of its own, from the session's snapshot, while the session copies
// the others; the backup file then takes them whole. A lane that cannot
// connect, or fails, leaves its tables to the session.
class SecondLane
{
public:
    SecondLane(const DbParams &params, const QString &snapshot, const QString &path, const QStringList &tables,
               ProgressMeter &meter)
        : m_params(params), m_snapshot(snapshot), m_path(path), m_tables(tables), m_meter(meter)
    {
        m_params.statementTimeoutMs = 0;
        m_finished = m_done.get_future();
        m_thread = std::thread([this] { run(); });
    }
    ~SecondLane()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    SecondLane(const SecondLane &) = delete;
    SecondLane &operator=(const SecondLane &) = delete;

    // Waits for the lane, telling the meter its rows meanwhile; whether it
    // copied every one of its tables.
    bool finish()
    {
        while (m_finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            m_meter.showRows();
            if (m_meter.stopping())
                m_stop = true;
        }
        m_thread.join();
        m_meter.checkStop();
        return m_ok;
    }
    const QStringList &tables() const { return m_tables; }
    const QString &path() const { return m_path; }

private:
    void run()
    {
        try {
            DbSession server;
            QString error;
            if (!server.open(m_params, &error))
                throw DatabaseError(error);
            LongWorkScope longWork(server, LongWorkScope::ServerTimeout::SetByTheWork);
            DbTransaction snapshot(server);
            server.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
            server.exec(QStringLiteral("SET TRANSACTION SNAPSHOT '") + m_snapshot + u'\'');
            DbSession file;
            openFileForCopy(file, m_path);
            LaneTally tally{m_meter, false, &m_stop};
            copyTablesFromPostgres(server, file, m_tables, tally);
            file.close();
            snapshot.commit();
            m_ok = true;
        } catch (...) {
            m_ok = false;
        }
        m_done.set_value();
    }

    DbParams m_params;
    QString m_snapshot;
    QString m_path;
    QStringList m_tables;
    ProgressMeter &m_meter;
    std::atomic<bool> m_stop{false};
    bool m_ok = false;
    std::promise<void> m_done;
    std::future<void> m_finished;
    std::thread m_thread;
};

// Takes the tables a second lane wrote into the backup file: each made as
// the lane made it (columns a practice added included), then its rows and
// index entries copied as they are, without decoding a value.
void takeLaneTables(DbSession &file, const SecondLane &lane)
{
    file.exec(QStringLiteral("ATTACH DATABASE ? AS lane"), {lane.path()});
    file.exec(QStringLiteral("PRAGMA lane.mmap_size=") + copyMapBytes(lane.path()));
    const auto detach = [&] {
        QSqlQuery query(file.database());
        query.exec(QStringLiteral("DETACH DATABASE lane"));
    };
    try {
        file.runInTransaction([&] {
            for (const QString &table : lane.tables()) {
                QSqlQuery definitions = file.exec(
                    QStringLiteral("SELECT sql FROM lane.sqlite_schema WHERE tbl_name = ? AND sql IS NOT NULL "
                                   "ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END, rowid"),
                    {table});
                bool made = false;
                while (definitions.next()) {
                    file.exec(definitions.value(0).toString());
                    made = true;
                }
                if (!made)
                    throw DatabaseError(kNotABackup + QStringLiteral(" (") + table + u')');
                file.exec(QStringLiteral("INSERT INTO main.") + table + QStringLiteral(" SELECT * FROM lane.") + table);
            }
        });
    } catch (...) {
        detach();
        throw;
    }
    detach();
}

// The rows of each table of a backup file, as far as a progress figure
// needs them: its largest row number, found without reading the table.
QList<double> rowEstimates(DbSession &file, const QList<const TableDef *> &tables)
{
    QList<double> rows;
    for (const TableDef *table : tables) {
        double count = 0;
        try {
            count = qMax(0.0, file.scalar(QStringLiteral("SELECT MAX(rowid) FROM ") + table->name).toDouble());
        } catch (const DatabaseError &) {
        }
        rows << count;
    }
    return rows;
}

} // namespace

void backupFromPostgres(DbSession &session, const QString &finalPath, const QString &tempPath, const BackupInfo &info,
                        ProgressMeter &meter)
{
    DbSession file;
    openFileForCopy(file, tempPath);
    std::optional<DbTransaction> snapshot;
    const QString snapshotId = beginSnapshot(session, snapshot);
    meter.phase(0, kCopyPercent);
    // The planner's row counts tell the progress; tables never analysed
    // have none, and then each table done is a step.
    double expectedRows = 0;
    QString largest;
    if (!info.tables.isEmpty()) {
        QStringList marks;
        QVariantList names;
        for (const QString &name : info.tables) {
            marks << QStringLiteral("?");
            names << name;
        }
        QSqlQuery sizes = session.exec(QStringLiteral("SELECT c.relname, GREATEST(c.reltuples, 0), pg_table_size(c.oid) "
                                                      "FROM pg_class c WHERE c.relkind = 'r' "
                                                      "AND c.relnamespace = current_schema()::regnamespace "
                                                      "AND c.relname IN (") + marks.join(u',') + u')',
                                       names);
        qint64 largestSize = -1;
        while (sizes.next()) {
            expectedRows += sizes.value(1).toDouble();
            if (sizes.value(2).toLongLong() > largestSize) {
                largestSize = sizes.value(2).toLongLong();
                largest = sizes.value(0).toString();
            }
        }
        meter.expectRows(expectedRows);
    }
    QStringList ownTables;
    QStringList laneTables;
    for (const QString &name : info.tables)
        (name == largest || largest.isEmpty() ? ownTables : laneTables) << name;

    TempFileGuard laneFile;
    std::optional<SecondLane> lane;
    if (!laneTables.isEmpty()) {
        if (!snapshotId.isEmpty()) {
            laneFile.path = makePrivateTempFile(finalPath);
            lane.emplace(session.params(), snapshotId, laneFile.path, laneTables, meter);
        } else {
            ownTables = info.tables;
            laneTables.clear();
        }
    }
    qsizetype tablesDone = 0;
    const auto tableDone = [&] {
        if (expectedRows <= 0)
            meter.at(double(++tablesDone) / double(info.tables.size()));
    };
    LaneTally tally{meter};
    copyTablesFromPostgres(session, file, ownTables, tally, tableDone);
    if (lane) {
        if (lane->finish()) {
            takeLaneTables(file, *lane);
        } else {
            QStringList left;
            for (const QString &name : info.tables)
                if (!ownTables.contains(name))
                    left << name;
            copyTablesFromPostgres(session, file, left, tally, tableDone);
        }
        lane.reset();
    }
    snapshot->commit();
    meter.phase(kCopyPercent, kDigestEndPercent);
    writeBackupInfo(file, tempPath, info, meter);
    file.close();
}

void restoreByRows(DbSession &session, DbSession &file, const QString &path, const QList<const TableDef *> &tables,
                   RestoreLock &lock, ProgressMeter &meter, RestoreRowKeep *keep)
{
    // Each table done moves the figure by its share of the rows; rows going
    // through us to PostgreSQL move it as they go.
    QList<double> rows;
    double allRows = 0;
    if (meter.wanted()) {
        rows = rowEstimates(file, tables);
        for (const double count : rows)
            allRows += count;
        meter.expectRows(allRows);
    }
    double rowsDone = 0;
    // SQLite reads the file itself; PostgreSQL gets the rows through us.
    const bool attach = !session.isPostgres();
    const auto stopped = [&] { meter.checkStop(); };
    if (attach) {
        session.exec(QStringLiteral("ATTACH DATABASE ? AS restore_source"), {path});
        // A large cache while the tables and their indexes are rewritten.
        session.exec(QStringLiteral("PRAGMA main.cache_size=-262144"));
    }
    const auto finish = [&] {
        if (!attach)
            return;
        detachQuietly(session);
        QSqlQuery query(session.database());
        query.exec(QStringLiteral("PRAGMA main.cache_size=-65536"));
        query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    };
    try {
        // All or nothing: a failure rolls every table back to what it was.
        session.runInTransaction([&] {
            // Every statement of the copy, the indexes' builds included,
            // stops at the caller's word (never the rollback that follows).
            const SqliteStopWatch watch(session, meter);
            lock.takeTables(tables);
            const KeptOnRestore kept(session, tables, keep);
            if (!attach) {
                // TRUNCATE leaves no dead rows behind, and is undone with
                // the transaction if the restore fails.
                QStringList names;
                for (const TableDef *table : tables)
                    names << table->name;
                session.exec(QStringLiteral("TRUNCATE TABLE ") + names.join(u','));
            }
            for (qsizetype done = 0; done < tables.size(); ++done) {
                const TableDef *table = tables.at(done);
                const QStringList columns = copyEveryColumn(file, session, *table);
                if (attach) {
                    session.exec(QStringLiteral("DELETE FROM main.") + table->name);
                    // When both tables have the same columns in the same
                    // order, a bare SELECT * lets SQLite copy whole records
                    // and index entries without decoding them.
                    const bool sameShape = columns == file.columns(table->name)
                                           && columns == session.columns(table->name);
                    if (sameShape)
                        session.exec(QStringLiteral("INSERT INTO main.") + table->name
                                     + QStringLiteral(" SELECT * FROM restore_source.") + table->name);
                    else
                        session.exec(QStringLiteral("INSERT INTO main.") + table->name + QStringLiteral(" (")
                                     + columns.join(u',') + QStringLiteral(") SELECT ") + columns.join(u',')
                                     + QStringLiteral(" FROM restore_source.") + table->name);
                } else {
                    // The indexes the schema knows are built again once the
                    // rows are in.
                    for (const IndexDef &index : table->indexes)
                        session.exec(QStringLiteral("DROP INDEX IF EXISTS ") + index.name);
                    copyTableIntoPostgres(file, session, *table, columns, meter);
                    // Built on the server, cancelled there at the caller's word.
                    for (const QString &sql : indexStatements(*table, session.engine()))
                        ExecPostgresBound(session, sql, {}, stopped);
                }
                meter.checkStop();
                if (meter.wanted()) {
                    rowsDone += rows.value(done);
                    meter.at(allRows > 0 ? rowsDone / allRows : double(done + 1) / double(tables.size()));
                }
            }
            kept.applyTo(session);
        });
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

} // namespace backup

} // namespace quenlar
