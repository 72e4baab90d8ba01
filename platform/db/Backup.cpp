#include "platform/db/Backup.h"

#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlField>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlar {

namespace {

const QString kNotABackup = QStringLiteral("バックアップファイルではないか、壊れています。");
std::atomic<int> g_tempCounter{0};

// An empty file with mode 0600, made exclusively, next to the final path.
QString makePrivateTempFile(const QString &finalPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = finalPath + QStringLiteral(".tmp-%1-%2")
                                                  .arg(QCoreApplication::applicationPid())
                                                  .arg(++g_tempCounter);
        const QByteArray native = QFile::encodeName(candidate);
        const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            break;
    }
    throw DatabaseError(QStringLiteral("一時ファイルを作れません: ") + finalPath);
}

void renameOver(const QString &from, const QString &to)
{
    ::chmod(QFile::encodeName(from).constData(), 0600);
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw DatabaseError(QStringLiteral("バックアップファイルを書けません: ") + to);
}

// Removes the temporary file unless the work reached the rename.
struct TempFileGuard {
    QString path;
    bool keep = false;
    ~TempFileGuard()
    {
        if (!keep && !path.isEmpty()) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
    }
};

QString backupInfoDdl()
{
    return QStringLiteral("CREATE TABLE backup_info (description TEXT NOT NULL DEFAULT '', "
                          "created TEXT NOT NULL DEFAULT '', product TEXT NOT NULL DEFAULT '', "
                          "tables TEXT NOT NULL DEFAULT '', schema_version INTEGER NOT NULL DEFAULT 0)");
}

void writeBackupInfo(DbSession &file, const BackupInfo &info)
{
    file.exec(backupInfoDdl());
    file.exec(QStringLiteral("INSERT INTO backup_info (description, created, product, tables, schema_version) "
                             "VALUES (?, ?, ?, ?, ?)"),
              {info.description, info.createdAt.toString(Qt::ISODate), info.product, info.tables.join(u','),
               info.schemaVersion});
}

// The lasting tables that the session's database holds, in schema order.
QStringList presentLastingTables(DbSession &session)
{
    const QStringList present = session.tables();
    QStringList result;
    for (const TableDef &table : schema::lastingTables())
        if (present.contains(table.name))
            result << table.name;
    return result;
}

QString orderByFor(const TableDef &table, const QStringList &columns)
{
    if (!table.key.isEmpty())
        return QStringLiteral(" ORDER BY ") + table.key;
    return QStringLiteral(" ORDER BY ") + columns.join(u',');
}

// The columns that hold anything but their default in some row; the others
// take their default in the copy, which saves most of the values of the
// wide record tables.
QStringList columnsInUse(DbSession &from, const TableDef &table, const QStringList &columns)
{
    QStringList tests;
    for (const QString &column : columns) {
        switch (table.kindOf(column)) {
        case ColumnKind::Key:
            tests << QStringLiteral("1");
            break;
        case ColumnKind::Flag:
            tests << QStringLiteral("MAX(CASE WHEN ") + column + QStringLiteral(" = TRUE THEN 1 ELSE 0 END)");
            break;
        case ColumnKind::Date:
        case ColumnKind::Number:
            tests << QStringLiteral("MAX(CASE WHEN ") + column + QStringLiteral(" <> 0 THEN 1 ELSE 0 END)");
            break;
        case ColumnKind::Time:
        case ColumnKind::NullableNumber:
            tests << QStringLiteral("MAX(CASE WHEN ") + column + QStringLiteral(" IS NOT NULL THEN 1 ELSE 0 END)");
            break;
        case ColumnKind::Text:
            tests << QStringLiteral("MAX(CASE WHEN ") + column + QStringLiteral(" <> '' THEN 1 ELSE 0 END)");
            break;
        }
    }
    // A null in a column that should have none is copied as it is.
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnKind kind = table.kindOf(columns.at(i));
        if (kind != ColumnKind::Time && kind != ColumnKind::NullableNumber && kind != ColumnKind::Key)
            tests[i] = QStringLiteral("MAX(CASE WHEN ") + columns.at(i) + QStringLiteral(" IS NULL THEN 1 ELSE 0 END) + ")
                       + tests.at(i);
    }
    const auto row = from.firstRow(QStringLiteral("SELECT ") + tests.join(u',') + QStringLiteral(" FROM ") + table.name);
    QStringList used;
    for (int i = 0; i < columns.size(); ++i)
        if (!row || row->value(i).isNull() || row->value(i).toInt() != 0)
            used << columns.at(i);
    return used;
}

// Copies the rows of one table between two sessions, converting flags to
// Booleans so that SQLite's 1/0 land in PostgreSQL's BOOLEAN.
void copyTable(DbSession &from, DbSession &to, const TableDef &table, const QStringList &allColumns)
{
    // A table without a key of its own keeps every column, so a row of
    // nothing but defaults still makes a row.
    const QStringList columns = table.key.isEmpty() ? allColumns : columnsInUse(from, table, allColumns);
    QList<bool> isFlag;
    for (const QString &column : columns)
        isFlag << (table.kindOf(column) == ColumnKind::Flag);
    BulkInserter inserter(to, table.name, columns);
    QSqlQuery query = from.exec(QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ")
                                + table.name + orderByFor(table, columns));
    QVariantList row;
    while (query.next()) {
        row.clear();
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant value = query.value(i);
            row << (isFlag.at(i) && !value.isNull() ? QVariant(toBoolTolerant(value)) : value);
        }
        inserter.add(row);
    }
    if (query.lastError().isValid())
        throw DatabaseError(query.lastError().text());
    inserter.flush();
}

void detachQuietly(DbSession &session)
{
    QSqlQuery query(session.database());
    query.exec(QStringLiteral("DETACH DATABASE restore_source"));
}

QStringList commonColumns(const TableDef &table, const QStringList &a, const QStringList &b)
{
    QStringList result;
    for (const ColumnDef &column : table.columns)
        if (a.contains(column.name) && b.contains(column.name))
            result << column.name;
    return result;
}

void backupFromSqlite(DbSession &session, const QString &tempPath, const BackupInfo &info)
{
    // VACUUM INTO takes its file name as a bound value.
    session.exec(QStringLiteral("VACUUM INTO ?"), {tempPath});
    DbSession file;
    DbParams params;
    params.sqlitePath = tempPath;
    QString error;
    if (!file.open(params, &error))
        throw DatabaseError(error);
    file.runInTransaction([&] {
        for (const QString &table : file.tables())
            if (!info.tables.contains(table))
                file.exec(QStringLiteral("DROP TABLE ") + table);
        writeBackupInfo(file, info);
    });
    file.close();
}

void backupFromPostgres(DbSession &session, const QString &tempPath, const BackupInfo &info)
{
    DbSession file;
    DbParams params;
    params.sqlitePath = tempPath;
    QString error;
    if (!file.open(params, &error))
        throw DatabaseError(error);
    file.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    file.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    // One snapshot of the server's data for every table.
    DbTransaction snapshot(session);
    session.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    file.runInTransaction([&] {
        for (const QString &name : info.tables) {
            const TableDef *table = schema::findTable(name);
            for (const QString &sql : schema::createStatements(*table, DbEngine::SQLite))
                file.exec(sql);
            const QStringList columns = commonColumns(*table, session.columns(name), file.columns(name));
            copyTable(session, file, *table, columns);
        }
        writeBackupInfo(file, info);
    });
    snapshot.commit();
    file.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    file.close();
}

} // namespace

QString BackupInfo::softwareName() const
{
    const qsizetype cut = description.indexOf(QStringLiteral("\r\n"));
    return cut < 0 ? description : description.left(cut);
}

QString BackupInfo::comment() const
{
    const qsizetype cut = description.indexOf(QStringLiteral("\r\n"));
    return cut < 0 ? QString() : description.mid(cut + 2);
}

namespace backup {

QString makeDescription(const QString &product, const QString &comment)
{
    return comment.isEmpty() ? product : product + QStringLiteral("\r\n") + comment;
}

BackupInfo createBackup(DbSession &session, const QString &path, const QString &product,
                        const QString &comment, const QDateTime &createdAt)
{
    if (session.transactionDepth() > 0)
        throw DatabaseError(QStringLiteral("トランザクションの中ではバックアップできません。"));
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw DatabaseError(QStringLiteral("フォルダがありません: ") + QFileInfo(path).absolutePath());

    BackupInfo info;
    info.description = makeDescription(product, comment);
    info.createdAt = createdAt;
    info.product = product;
    info.tables = presentLastingTables(session);
    info.schemaVersion = schema::kSchemaVersion;

    TempFileGuard temp{makePrivateTempFile(path)};
    if (session.isPostgres())
        backupFromPostgres(session, temp.path, info);
    else
        backupFromSqlite(session, temp.path, info);
    renameOver(temp.path, path);
    temp.keep = true;
    return info;
}

// Opens a backup file read-only; one that is no database is no backup.
static void openBackupFile(DbSession &file, const QString &path)
{
    DbParams params;
    params.sqlitePath = path;
    params.readOnly = true;
    QString error;
    if (!file.open(params, &error))
        throw DatabaseError(kNotABackup + u' ' + error);
}

BackupInfo readBackupInfo(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw DatabaseError(QStringLiteral("バックアップファイルがありません: ") + path);
    DbSession file;
    openBackupFile(file, path);
    std::optional<QSqlRecord> row;
    try {
        row = file.firstRow(QStringLiteral("SELECT description, created, product, tables, schema_version "
                                           "FROM backup_info"));
    } catch (const DatabaseError &e) {
        throw DatabaseError(kNotABackup + u' ' + e.message());
    }
    if (!row)
        throw DatabaseError(kNotABackup);
    BackupInfo info;
    info.description = row->value(0).toString();
    info.createdAt = QDateTime::fromString(row->value(1).toString(), Qt::ISODate);
    info.product = row->value(2).toString();
    const QString tables = row->value(3).toString();
    info.tables = tables.isEmpty() ? QStringList() : tables.split(u',');
    info.schemaVersion = row->value(4).toInt();
    return info;
}

BackupInfo restoreBackup(DbSession &session, const QString &path, const QString &expectedProduct)
{
    const BackupInfo info = readBackupInfo(path);
    if (!expectedProduct.isEmpty() && info.softwareName() != expectedProduct)
        throw DatabaseError(QStringLiteral("バックファイルが違います。(") + info.softwareName() + u')');
    if (info.schemaVersion > schema::kSchemaVersion)
        throw DatabaseError(QStringLiteral("新しい版で作られたバックアップは復元できません。"));

    DbSession file;
    openBackupFile(file, path);
    QString check;
    try {
        check = file.scalar(QStringLiteral("PRAGMA quick_check")).toString();
    } catch (const DatabaseError &e) {
        throw DatabaseError(kNotABackup + u' ' + e.message());
    }
    if (check != u"ok")
        throw DatabaseError(kNotABackup + u' ' + check);

    QList<const TableDef *> tables;
    const QStringList inFile = file.tables();
    for (const QString &name : info.tables) {
        const TableDef *table = schema::findTable(name);
        if (!table)
            continue;  // a table this version does not know is left out
        if (!inFile.contains(table->name))
            throw DatabaseError(kNotABackup + QStringLiteral(" (") + table->name + u')');
        tables << table;
    }
    if (tables.isEmpty())
        throw DatabaseError(kNotABackup);

    if (session.transactionDepth() > 0)
        throw DatabaseError(QStringLiteral("トランザクションの中では復元できません。"));
    // Tables the database lacks are made first, empty.
    session.runInTransaction([&] {
        for (const TableDef *table : tables)
            if (!session.hasTable(table->name))
                for (const QString &sql : schema::createStatements(*table, session.engine()))
                    session.exec(sql);
    });
    // SQLite reads the file itself; PostgreSQL gets the rows through us.
    const bool attach = !session.isPostgres();
    if (attach)
        session.exec(QStringLiteral("ATTACH DATABASE ? AS restore_source"), {path});
    try {
        // All or nothing: a failure rolls every table back to what it was.
        session.runInTransaction([&] {
            for (const TableDef *table : tables) {
                session.exec(QStringLiteral("DELETE FROM ") + (attach ? QStringLiteral("main.") : QString())
                             + table->name);
                const QStringList columns =
                    commonColumns(*table, file.columns(table->name), session.columns(table->name));
                if (attach)
                    session.exec(QStringLiteral("INSERT INTO main.") + table->name + QStringLiteral(" (")
                                 + columns.join(u',') + QStringLiteral(") SELECT ") + columns.join(u',')
                                 + QStringLiteral(" FROM restore_source.") + table->name);
                else
                    copyTable(file, session, *table, columns);
                if (!table->key.isEmpty())
                    session.resetKeySequence(table->name, table->key);
            }
        });
    } catch (...) {
        if (attach)
            detachQuietly(session);
        throw;
    }
    if (attach)
        detachQuietly(session);
    return info;
}

} // namespace backup

} // namespace quenlar
