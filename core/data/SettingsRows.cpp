/*
 * Reads and writes rows of the settings table set_t through a DbSession, picking rows by the key
 * column together with s, s1, s2 or idno. A SettingsSnapshot, while alive, loads this computer's
 * definition row, the server rows and the print settings rows into a thread-local holder, and the
 * SettingsRows read methods answer from it when it belongs to their session and holds the asked
 * column; otherwise they query the table. Each writing method first drops the snapshot, so every
 * later read on that thread goes to the database until the snapshot ends. Most writes run inside
 * runInTransaction, and the check-then-write ones lock the table first so two computers cannot
 * both see a row missing and insert it.
 */
#include "core/data/SettingsRows.h"
#include "core/data/SettingsSnapshot.h"

#include "core/data/DataModule.h"
#include "core/data/StartupRecord.h"
#include "platform/db/DbSession.h"

#include <QSqlField>
#include <QSqlQuery>

#include <algorithm>

namespace quenlar {

namespace {

// Every statement here names set_t literally; this constant is used for the existence check, the
// column lookups and the write locks.
const QString kTable = QStringLiteral("set_t");

// Starts with a space so it can be appended straight after "FROM set_t"; the two marks take the
// key word and then the computer name.
QString ownCondition()
{
    return QStringLiteral(" WHERE key = ? AND s = ?");
}

// The rows a live snapshot holds, in idno order.
struct SnapshotRows {
    // Null marks a snapshot dropped by a write: snapshotOf then refuses it, but the holder stays
    // allocated until SettingsSnapshot::end deletes it.
    DbSession *session = nullptr; // none: the copy was dropped
    // Own-row reads use the rows only when this name equals the SettingsRows object's computer,
    // since the snapshot holds just one computer's definition row.
    QString computer;
    // Rows arrive ordered by idno, so the first match found by heldRow is the same row a query
    // with "ORDER BY idno" would return first.
    QList<QSqlRecord> rows;
};

// thread_local gives each thread its own snapshot, so reads on another thread never see rows
// loaded here and always query the database.
thread_local SnapshotRows *t_snapshot = nullptr;

// Returns the holder only when it was loaded through this very session object and has not been
// dropped; a second session on the same database gets null and queries.
const SnapshotRows *snapshotOf(const DbSession &session)
{
    return t_snapshot && t_snapshot->session == &session ? t_snapshot : nullptr;
}

// Only unhooks the snapshot instead of deleting it, because the SettingsSnapshot that owns it
// still deletes it in end(); calling this with no snapshot does nothing.
void dropSnapshot()
{
    if (t_snapshot)
        t_snapshot->session = nullptr;
}

// The first held row of the key word (and name s, when given).
const QSqlRecord *heldRow(const SnapshotRows &held, const QString &key, const QString *s = nullptr)
{
    // A linear scan over a few hundred rows at most; with s null only the key word is compared, as
    // the "WHERE key = ?" reads do.
    for (const QSqlRecord &row : held.rows)
        if (row.value(QStringLiteral("key")).toString() == key && (!s || row.value(QStringLiteral("s")).toString() == *s))
            return &row;
    return nullptr;
}

// Whether the snapshot holds the column of every row of key word and name:
// this computer's own row whole, the "sever" rows without the almanac (a
// few hundred kilobytes only its window reads), the print settings rows
// without their definition texts but the common templates.
bool holds(const SnapshotRows &held, const QString &key, const QString *s, const QString &column)
{
    // Only the row of the computer the snapshot was loaded for is held, so a definition row of
    // another computer, or a lookup with no name, answers false and goes to the database.
    if (key == settingkey::Definition)
        return s && *s == held.computer;
    // Server rows were loaded with memo3 replaced by NULL in the query, so that column alone must
    // be read from the table.
    if (key == settingkey::Server)
        return column != u"memo3";
    // Non-common print rows had memo1 replaced by NULL, so memo1 is held only for the common row;
    // every other column of every print row is held.
    if (key == settingkey::PrintSettings)
        return column != u"memo1" || (s && *s == QStringLiteral("共通"));
    // Any other key word was never loaded into the snapshot.
    return false;
}

} // namespace

SettingsSnapshot::SettingsSnapshot(DbSession &session, const QString &computerName)
{
    // A snapshot never nests: when one already exists on this thread (even a dropped one) the
    // inner object stays unstarted and its end() does nothing; without the table there is nothing
    // to load.
    if (t_snapshot || !session.hasTable(kTable))
        return;
    // The real column list is used so each held record carries every column under its own name,
    // which heldRow and row->value(name) depend on.
    QStringList columns = session.columns(kTable);
    const QString printKey = settingkey::PrintSettings;
    QVariantList values;
    for (QString &column : columns) {
        // The CASE keeps the column under its name (AS memo1) while sending NULL for the big texts
        // that holds() reports as missing.
        if (column == u"memo1") {
            column = QStringLiteral("CASE WHEN key = ? AND s <> ? THEN NULL ELSE memo1 END AS memo1");
            // These marks come before the WHERE marks in the statement, so their values are pushed
            // first; pushing them in column order keeps them matched to the CASE expressions
            // whatever order memo1 and memo3 sit in the table.
            values << printKey << QStringLiteral("共通");
        } else if (column == u"memo3") {
            column = QStringLiteral("CASE WHEN key = ? THEN NULL ELSE memo3 END AS memo3");
            values << settingkey::Server;
        }
    }
    // The WHERE picks this computer's definition rows plus all server and print settings rows, the
    // same three sets holds() checks; its four values are appended after the CASE values.
    QSqlQuery query = session.exec(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
                                       + QStringLiteral(" FROM set_t WHERE (key = ? AND s = ?) OR key IN (?, ?) ORDER BY idno"),
                                   values + QVariantList{settingkey::Definition, computerName, settingkey::Server, printKey});
    // Installed only after every row is read, so if exec throws no holder is set and m_started
    // stays false.
    auto *held = new SnapshotRows{&session, computerName, {}};
    while (query.next())
        held->rows << query.record();
    t_snapshot = held;
    // Marks this object as the owner, so only it deletes the holder in end().
    m_started = true;
}

SettingsSnapshot::~SettingsSnapshot()
{
    // Ending on destruction ties the snapshot to this object's scope, so the rows do not outlive
    // it.
    end();
}

void SettingsSnapshot::end()
{
    // An unstarted object (nested, or no table) must not delete the holder that another
    // SettingsSnapshot owns.
    if (!m_started)
        return;
    // Deletes the holder even if a write has dropped it, so a dropped snapshot does not leak and a
    // new one can start later.
    delete t_snapshot;
    t_snapshot = nullptr;
    m_started = false;
}

SettingsRows::SettingsRows(DbSession &session, const QString &computerName)
    : m_session(session)
    , m_computer(computerName)
{
}

SettingsRows SettingsRows::current()
{
    // Uses the application's session and the configured computer name; reads answer from a
    // snapshot only when it was started on that same session.
    return SettingsRows(AD4->session(), DBSeti.computerSettingName);
}

bool SettingsRows::tableExists(DbSession &session)
{
    return session.hasTable(kTable);
}

QString SettingsRows::ownRowCondition()
{
    // firstTextWhere compares its condition against this exact string to recognise an own-row
    // read, so callers must pass this text unchanged to get the snapshot path.
    return QStringLiteral("key = ? AND s = ?");
}

QString SettingsRows::column(const QString &name)
{
    // Throws a database error naming the column when the table lacks it.
    return m_session.checkedColumn(kTable, name);
}

// Column validation runs first on both paths, so an unknown column throws even when the answer
// could come from the snapshot.
QVariant SettingsRows::ownValue(const QString &name)
{
    const QString checked = column(name);
    // The snapshot is used only when it was loaded for this object's computer; a SettingsRows made
    // for another name queries the table.
    if (const SnapshotRows *held = snapshotOf(m_session); held && held->computer == m_computer) {
        const QSqlRecord *row = heldRow(*held, settingkey::Definition, &m_computer);
        // A missing own row gives a null QVariant, which ownIdno and ownNumber turn into 0 and
        // ownText into an empty string.
        return row ? row->value(checked) : QVariant();
    }
    return m_session.scalar(QStringLiteral("SELECT ") + column(name) + QStringLiteral(" FROM set_t") + ownCondition()
                                + QStringLiteral(" ORDER BY idno"),
                            {settingkey::Definition, m_computer});
}

bool SettingsRows::hasOwnRow()
{
    // The own row is held whole, so its presence in the snapshot answers the question without a
    // query.
    if (const SnapshotRows *held = snapshotOf(m_session); held && held->computer == m_computer)
        return heldRow(*held, settingkey::Definition, &m_computer) != nullptr;
    return m_session.firstRow(QStringLiteral("SELECT idno FROM set_t") + ownCondition(),
                              {settingkey::Definition, m_computer})
        .has_value();
}

// A row counts as stopped only when it exists and its chk is false; with no own row the answer is
// false.
bool SettingsRows::ownRowStopped()
{
    if (const SnapshotRows *held = snapshotOf(m_session); held && held->computer == m_computer) {
        const QSqlRecord *row = heldRow(*held, settingkey::Definition, &m_computer);
        return row && !toBoolTolerant(row->value(QStringLiteral("chk")));
    }
    const auto row = m_session.firstRow(QStringLiteral("SELECT chk FROM set_t") + ownCondition()
                                            + QStringLiteral(" ORDER BY idno"),
                                        {settingkey::Definition, m_computer});
    return row && !toBoolTolerant(row->value(0));
}

// 0 means the own row is missing, since toInt of a null QVariant is 0.
int SettingsRows::ownIdno()
{
    return ownValue(QStringLiteral("idno")).toInt();
}

QString SettingsRows::ownText(const QString &name)
{
    return ownValue(name).toString();
}

int SettingsRows::ownNumber(const QString &name)
{
    return ownValue(name).toInt();
}

// Updates every row with this computer's name and the definition key, not only the first; with no
// such row nothing is written and nothing is inserted.
void SettingsRows::setOwnValue(const QString &name, const QVariant &value)
{
    dropSnapshot();
    const QString sql = QStringLiteral("UPDATE set_t SET ") + column(name) + QStringLiteral(" = ?") + ownCondition();
    m_session.runInTransaction([&] { m_session.exec(sql, {value, settingkey::Definition, m_computer}); });
}

// Compare-and-set: the value changes only while the column still holds expected, and the result
// tells whether any row matched. A null expected matches nothing, because "= NULL" is never true
// in SQL.
bool SettingsRows::replaceOwnValue(const QString &name, const QVariant &expected, const QVariant &value)
{
    dropSnapshot();
    const QString col = column(name);
    const QString sql = QStringLiteral("UPDATE set_t SET ") + col + QStringLiteral(" = ?") + ownCondition()
        + QStringLiteral(" AND ") + col + QStringLiteral(" = ?");
    int changed = 0;
    m_session.runInTransaction([&] {
        changed = m_session.exec(sql, {value, settingkey::Definition, m_computer, expected}).numRowsAffected();
    });
    return changed > 0;
}

// Writes the notice into s1 of every other computer's definition row, overwriting what each held;
// it runs without runInTransaction.
void SettingsRows::postToOthers(const QString &notice)
{
    dropSnapshot();
    m_session.exec(QStringLiteral("UPDATE set_t SET s1 = ? WHERE key = ? AND s <> ?"),
                   {notice, settingkey::Definition, m_computer});
}

// Clears the own s1 only while it still equals the text that was read, so a notice another
// computer posted after that read is kept. An empty readText returns false at once, so an empty
// mailbox is never "cleared".
bool SettingsRows::clearOwnMailboxIf(const QString &readText)
{
    dropSnapshot();
    if (readText.isEmpty())
        return false;
    return m_session
               .exec(QStringLiteral("UPDATE set_t SET s1 = '' WHERE key = ? AND s = ? AND s1 = ?"),
                     {settingkey::Definition, m_computer, readText})
               .numRowsAffected()
        > 0;
}

// Only server rows may come from the snapshot here, because the snapshot holds just one definition
// row and non-common print rows lack memo1, while this reads the first row of the key regardless
// of s.
QString SettingsRows::firstText(const QString &key, const QString &name)
{
    const QString checked = column(name);
    if (const SnapshotRows *held = snapshotOf(m_session);
        held && key == settingkey::Server && holds(*held, key, nullptr, checked)) {
        const QSqlRecord *row = heldRow(*held, key);
        return row ? row->value(checked).toString() : QString();
    }
    return m_session
        .scalar(QStringLiteral("SELECT ") + column(name) + QStringLiteral(" FROM set_t WHERE key = ? ORDER BY idno"),
                {key})
        .toString();
}

// All asked columns are validated first; the snapshot serves the read only if every one is held
// for server rows, otherwise a single query fetches them all.
std::optional<QSqlRecord> SettingsRows::firstRow(const QString &key, const QStringList &columns)
{
    QStringList checked;
    for (const QString &name : columns)
        checked << column(name);
    if (const SnapshotRows *held = snapshotOf(m_session);
        held && key == settingkey::Server
        && std::all_of(checked.cbegin(), checked.cend(),
                       [&](const QString &name) { return holds(*held, key, nullptr, name); })) {
        const QSqlRecord *row = heldRow(*held, key);
        if (!row)
            return std::nullopt;
        // Builds a record of just the asked fields in the asked order, matching what the SELECT
        // would return, so callers can read the fields by position on either path.
        QSqlRecord picked;
        for (const QString &name : std::as_const(checked))
            picked.append(row->field(name));
        return picked;
    }
    return m_session.firstRow(QStringLiteral("SELECT ") + checked.join(QStringLiteral(", "))
                                  + QStringLiteral(" FROM set_t WHERE key = ? ORDER BY idno"),
                              {key});
}

// The snapshot is used only for the exact own-row condition with the definition key and the
// snapshot's computer as its two values; any other condition, even an equivalent one, runs as SQL.
QString SettingsRows::firstTextWhere(const QString &condition, const QVariantList &values, const QString &name)
{
    const QString checked = column(name);
    if (const SnapshotRows *held = snapshotOf(m_session);
        held && condition == ownRowCondition() && values.size() == 2 && values.at(0).toString() == settingkey::Definition
        && values.at(1).toString() == held->computer) {
        const QSqlRecord *row = heldRow(*held, settingkey::Definition, &held->computer);
        return row ? row->value(checked).toString() : QString();
    }
    return m_session
        .scalar(QStringLiteral("SELECT ") + column(name) + QStringLiteral(" FROM set_t WHERE ") + condition
                    + QStringLiteral(" ORDER BY idno"),
                values)
        .toString();
}

// The identity is key and s; see upsertWhere for the update-then-insert order.
void SettingsRows::upsert(const QString &key, const QString &s, const QStringList &columns, const QVariantList &values)
{
    upsertWhere({QStringLiteral("key"), QStringLiteral("s")}, {key, s}, columns, values);
}

// Updates every row matching the identity and inserts one row only when none matched. Columns are
// validated before the transaction; an empty list does nothing.
void SettingsRows::upsertWhere(const QStringList &identity, const QVariantList &identityValues,
                               const QStringList &columns, const QVariantList &values)
{
    dropSnapshot();
    QStringList names;
    for (const QString &c : columns)
        names << column(c);
    if (names.isEmpty())
        return;
    m_session.runInTransaction([&] {
        QStringList assignments;
        for (const QString &c : names)
            assignments << c + QStringLiteral(" = ?");
        QStringList conditions;
        for (const QString &c : identity)
            conditions << c + QStringLiteral(" = ?");
        // The values bind to the SET marks first and the identity values to the WHERE marks after,
        // in the same order the two lists were joined, so columns and values must have the same
        // length and order.
        QSqlQuery update = m_session.exec(QStringLiteral("UPDATE set_t SET ") + assignments.join(QStringLiteral(", "))
                                              + QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")),
                                          values + identityValues);
        // Any matched row ends the work, so duplicates of the identity are all updated and never
        // added to.
        if (update.numRowsAffected() > 0)
            return;
        QStringList insertColumns = identity;
        QVariantList insertValues = identityValues;
        for (int i = 0; i < names.size(); ++i) {
            // Skips a column that is also part of the identity, so the INSERT never names a column
            // twice; the identity value wins. Example: identity key,s and columns s,n1 insert key,
            // s and n1, with s taken from identityValues.
            if (insertColumns.contains(names.at(i)))
                continue;
            insertColumns << names.at(i);
            insertValues << values.at(i);
        }
        const QStringList marks(insertColumns.size(), QStringLiteral("?"));
        m_session.exec(QStringLiteral("INSERT INTO set_t (") + insertColumns.join(u',') + QStringLiteral(") VALUES (")
                           + marks.join(u',') + u')',
                       insertValues);
    });
}

// Finds a row by its display name in s1 rather than by s; only the first in idno order is
// returned.
std::optional<QSqlRecord> SettingsRows::namedRow(const QString &key, const QString &s1, const QStringList &columns)
{
    QStringList checked;
    for (const QString &name : columns)
        checked << column(name);
    return m_session.firstRow(QStringLiteral("SELECT ") + checked.join(QStringLiteral(", "))
                                  + QStringLiteral(" FROM set_t WHERE key = ? AND s1 = ? ORDER BY idno"),
                              {key, s1});
}

void SettingsRows::upsertNamed(const QString &key, const QString &s1, const QStringList &columns,
                               const QVariantList &values)
{
    upsertWhere({QStringLiteral("key"), QStringLiteral("s1")}, {key, s1}, columns, values);
}

// Updates the column in every row of the key word; when none exists a row holding just the key and
// this column is inserted.
void SettingsRows::upsertKeyed(const QString &key, const QString &name, const QVariant &value)
{
    dropSnapshot();
    const QString col = column(name);
    m_session.runInTransaction([&] {
        if (m_session.exec(QStringLiteral("UPDATE set_t SET ") + col + QStringLiteral(" = ? WHERE key = ?"), {value, key})
                .numRowsAffected()
            > 0)
            return;
        // Setting the key column itself must not insert, since "INSERT INTO set_t (key, key)"
        // would name key twice.
        if (col == u"key")
            return;
        m_session.exec(QStringLiteral("INSERT INTO set_t (key, ") + col + QStringLiteral(") VALUES (?, ?)"), {key, value});
    });
}

// Sorted by n1 and then idno, so rows with the same n1 come in creation order; the given name's
// own rows are left out.
QList<QSqlRecord> SettingsRows::otherComputerRows(const QString &exceptName, const QStringList &columns)
{
    QStringList checked;
    for (const QString &name : columns)
        checked << column(name);
    QSqlQuery query = m_session.exec(QStringLiteral("SELECT ") + checked.join(QStringLiteral(", "))
                                         + QStringLiteral(" FROM set_t WHERE key = ? AND s <> ? ORDER BY n1, idno"),
                                     {settingkey::Definition, exceptName});
    QList<QSqlRecord> rows;
    while (query.next())
        rows << query.record();
    return rows;
}

// Touches the row only if it is a definition row. With no columns nothing is written and the count
// of such rows is returned, so the caller still learns whether idno names one (0 or 1).
int SettingsRows::updateComputerRow(int idno, const QStringList &columns, const QVariantList &values)
{
    dropSnapshot();
    QStringList assignments;
    for (const QString &name : columns)
        assignments << column(name) + QStringLiteral(" = ?");
    if (assignments.isEmpty())
        return m_session
            .scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE idno = ? AND key = ?"),
                    {idno, settingkey::Definition})
            .toInt();
    return changedRows(m_session,
                       QStringLiteral("UPDATE set_t SET ") + assignments.join(QStringLiteral(", "))
                           + QStringLiteral(" WHERE idno = ? AND key = ?"),
                       values + QVariantList{idno, settingkey::Definition});
}

// Walks this computer name's definition rows in idno order. A marked row (chk1 true) is This only
// when its idno equals a positive ownIdno; an unmarked row is This whenever adoptUnmarked is set;
// the first such row wins and its idno goes to *idno. Any other row makes the answer Other, and no
// rows give None. Example: rows 5 (marked) and 9 (unmarked) with ownIdno 9 and adoptUnmarked false
// give Other, as neither qualifies.
SettingsRows::ComputerRowHolder SettingsRows::computerRowHolder(const QString &computer, qint64 ownIdno,
                                                                bool adoptUnmarked, qint64 *idno)
{
    QSqlQuery rows = m_session.exec(QStringLiteral("SELECT idno, chk1 FROM set_t WHERE key = ? AND s = ? ORDER BY idno"),
                                    {settingkey::Definition, computer});
    ComputerRowHolder holder = ComputerRowHolder::None;
    while (rows.next()) {
        const qint64 key = rows.value(0).toLongLong();
        const bool marked = toBoolTolerant(rows.value(1));
        if (marked ? (ownIdno > 0 && key == ownIdno) : adoptUnmarked) {
            if (idno)
                *idno = key;
            return ComputerRowHolder::This;
        }
        holder = ComputerRowHolder::Other;
    }
    return holder;
}

// Returns the idno of the row this computer now holds, or 0 when another installation holds the
// name; *added becomes true only when a new row was inserted.
qint64 SettingsRows::claimComputerRow(const QString &computer, const QString &definitions, const QString &widths,
                                      qint64 ownIdno, bool adoptUnmarked, bool *added)
{
    dropSnapshot();
    qint64 idno = 0;
    if (added)
        *added = false;
    m_session.runInTransaction([&] {
        // The lock comes before the holder check so no other computer can insert or claim a row of
        // this name between the check and the write.
        m_session.lockTableForWrite(QStringLiteral("set_t"));
        switch (computerRowHolder(computer, ownIdno, adoptUnmarked, &idno)) {
        case ComputerRowHolder::Other:
            // Another holder keeps its row; idno stays 0, which tells the caller the claim failed.
            return;
        case ComputerRowHolder::This:
            // An existing row becomes this installation's by setting chk and chk1; its definitions
            // and widths are kept, not replaced by the given ones.
            m_session.exec(QStringLiteral("UPDATE set_t SET chk = ?, chk1 = ? WHERE idno = ?"), {true, true, idno});
            return;
        case ComputerRowHolder::None:
            break;
        }
        idno = m_session.insertReturning(
            QStringLiteral("INSERT INTO set_t (key, s, chk, chk1, memo1, memo2) VALUES (?, ?, ?, ?, ?, ?)"),
            {settingkey::Definition, computer, true, true, definitions, widths}, QStringLiteral("idno"));
        if (added)
            *added = true;
    });
    return idno;
}

// With a positive idno only that marked row is deleted; with 0 or less every unmarked row of the
// name is deleted and every marked row is kept. Returns the number of rows removed.
int SettingsRows::removeComputerRow(const QString &computer, qint64 idno)
{
    dropSnapshot();
    int removed = 0;
    m_session.runInTransaction([&] {
        removed = idno > 0 ? m_session
                                 .exec(QStringLiteral("DELETE FROM set_t WHERE key = ? AND s = ? AND idno = ? AND chk1 = ?"),
                                       {settingkey::Definition, computer, idno, true})
                                 .numRowsAffected()
                           : m_session
                                 .exec(QStringLiteral("DELETE FROM set_t WHERE key = ? AND s = ? AND chk1 = ?"),
                                       {settingkey::Definition, computer, false})
                                 .numRowsAffected();
    });
    return removed;
}

// Rewrites s to a fixed marker on every row of the fixed server-install key; rows of other keys
// are untouched.
void SettingsRows::markServerUninstalled()
{
    dropSnapshot();
    m_session.runInTransaction([&] {
        m_session.exec(QStringLiteral("UPDATE set_t SET s = ? WHERE key = ?"),
                       {QStringLiteral("アンインストール"), QStringLiteral("サーバーインストール")});
    });
}

// A null read, meaning no row for fromName or a null memo1, copies nothing and returns 0;
// otherwise every other definition row gets the first row's memo1.
int SettingsRows::copyDefinitionsToOthers(const QString &fromName)
{
    dropSnapshot();
    int written = 0;
    m_session.runInTransaction([&] {
        const QVariant text = m_session.scalar(
            QStringLiteral("SELECT memo1 FROM set_t WHERE key = ? AND s = ? ORDER BY idno"), {settingkey::Definition, fromName});
        if (text.isNull())
            return;
        written = m_session
                      .exec(QStringLiteral("UPDATE set_t SET memo1 = ? WHERE key = ? AND s <> ?"),
                            {text.toString(), settingkey::Definition, fromName})
                      .numRowsAffected();
    });
    return written;
}

// The snapshot serves the read only when holds() says this key, name and column were loaded;
// otherwise the first matching row in idno order is queried.
QString SettingsRows::textOf(const QString &key, const QString &s, const QString &name)
{
    const QString checked = column(name);
    if (const SnapshotRows *held = snapshotOf(m_session); held && holds(*held, key, &s, checked)) {
        const QSqlRecord *row = heldRow(*held, key, &s);
        return row ? row->value(checked).toString() : QString();
    }
    return m_session
        .scalar(QStringLiteral("SELECT ") + column(name) + QStringLiteral(" FROM set_t WHERE key = ? AND s = ? ORDER BY idno"),
                {key, s})
        .toString();
}

// Every row of the key word gets the value; no row is inserted when none exists.
void SettingsRows::setValue(const QString &key, const QString &name, const QVariant &value)
{
    dropSnapshot();
    const QString sql = QStringLiteral("UPDATE set_t SET ") + column(name) + QStringLiteral(" = ? WHERE key = ?");
    m_session.runInTransaction([&] { m_session.exec(sql, {value, key}); });
}

// Same compare-and-set as replaceOwnValue, but across all rows of the key word whatever their s;
// the result is true when at least one row changed.
bool SettingsRows::replaceValue(const QString &key, const QString &name, const QVariant &expected, const QVariant &value)
{
    dropSnapshot();
    const QString col = column(name);
    const QString sql = QStringLiteral("UPDATE set_t SET ") + col + QStringLiteral(" = ? WHERE key = ? AND ") + col
        + QStringLiteral(" = ?");
    int changed = 0;
    m_session.runInTransaction([&] { changed = m_session.exec(sql, {value, key, expected}).numRowsAffected(); });
    return changed > 0;
}

// The identity is key and s; newRowColumns and newRowValues are written only if a row has to be
// made.
std::optional<QString> SettingsRows::changeText(const QString &key, const QString &s, const QString &name,
                                                const TextChange &change, bool makeRow,
                                                const QStringList &newRowColumns, const QVariantList &newRowValues)
{
    return changeTextWhere({QStringLiteral("key"), QStringLiteral("s")}, {key, s}, name, change, makeRow, newRowColumns,
                           newRowValues);
}

// The identity is only the key, so the first row of the key word in idno order is changed whatever
// its s.
std::optional<QString> SettingsRows::changeFirstText(const QString &key, const QString &name, const TextChange &change,
                                                     bool makeRow)
{
    return changeTextWhere({QStringLiteral("key")}, {key}, name, change, makeRow, {}, {});
}

// The own row is never created here, so with no own row the change function still runs but nothing
// is stored and the result is empty.
std::optional<QString> SettingsRows::changeOwnText(const QString &name, const TextChange &change)
{
    return changeTextWhere({QStringLiteral("key"), QStringLiteral("s")}, {settingkey::Definition, m_computer}, name,
                           change, false, {}, {});
}

// Locks the table as changeTextWhere does before reading, so the caller's following write in the
// same transaction is based on a value no one else can change meanwhile.
QString SettingsRows::textForWrite(const QString &key, const QString &s, const QString &name)
{
    const QString col = column(name);
    m_session.lockTableForWrite(kTable);
    return m_session
        .scalar(QStringLiteral("SELECT ") + col + QStringLiteral(" FROM set_t WHERE key = ? AND s = ? ORDER BY idno"),
                {key, s})
        .toString();
}

// Reads the text under a table lock, passes it to change, and stores the result. The return is the
// text now stored in the row, or nothing when no row exists and none was made.
std::optional<QString> SettingsRows::changeTextWhere(const QStringList &identity, const QVariantList &identityValues,
                                                     const QString &name, const TextChange &change, bool makeRow,
                                                     const QStringList &newRowColumns,
                                                     const QVariantList &newRowValues)
{
    dropSnapshot();
    const QString col = column(name);
    QStringList extra;
    for (const QString &c : newRowColumns)
        extra << column(c);
    QStringList conditions;
    for (const QString &c : identity)
        conditions << c + QStringLiteral(" = ?");
    std::optional<QString> stored;
    m_session.runInTransaction([&] {
        // SQLite holds the write lock since BEGIN IMMEDIATE; PostgreSQL takes
        // the table's, so a row missing now cannot be made twice either.
        m_session.lockTableForWrite(kTable);
        // Only the first matching row by idno is read and later updated by its idno, so other rows
        // with the same identity keep their text.
        const auto row = m_session.firstRow(QStringLiteral("SELECT idno, ") + col + QStringLiteral(" FROM set_t WHERE ")
                                                + conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY idno"),
                                            identityValues);
        // A missing row passes an empty string to change, the same as an existing empty text.
        const QString current = row ? row->value(1).toString() : QString();
        const QString changed = change(current);
        if (row) {
            stored = current;
            // An unchanged result writes nothing but still reports the current text.
            if (changed == current)
                return;
            m_session.exec(QStringLiteral("UPDATE set_t SET ") + col + QStringLiteral(" = ? WHERE idno = ?"),
                           {changed, row->value(0)});
            stored = changed;
            return;
        }
        // A new row is made only when asked for and the result is not empty, so an empty result
        // never creates a row.
        if (!makeRow || changed.isEmpty())
            return;
        QStringList insertColumns = identity;
        QVariantList insertValues = identityValues;
        for (int i = 0; i < extra.size(); ++i) {
            // Extra columns that repeat an identity column or the target column are skipped, so
            // the INSERT names each column once and the target gets the changed text.
            // newRowValues.value(i) yields a null QVariant when the values list is shorter than
            // the columns.
            if (insertColumns.contains(extra.at(i)) || extra.at(i) == col)
                continue;
            insertColumns << extra.at(i);
            insertValues << newRowValues.value(i);
        }
        insertColumns << col;
        insertValues << changed;
        const QStringList marks(insertColumns.size(), QStringLiteral("?"));
        m_session.exec(QStringLiteral("INSERT INTO set_t (") + insertColumns.join(u',') + QStringLiteral(") VALUES (")
                           + marks.join(u',') + u')',
                       insertValues);
        stored = changed;
    });
    return stored;
}

// Reads without the snapshot and without a lock; insertIfMissing calls it inside its transaction.
bool SettingsRows::hasRow(const QString &key, const QString &s)
{
    return m_session.firstRow(QStringLiteral("SELECT idno FROM set_t WHERE key = ? AND s = ?"), {key, s}).has_value();
}

// Columns here are not deduplicated against key and s, so they must not repeat them; values binds
// after key and s in the same order as columns. Returns true only when a row was inserted.
bool SettingsRows::insertIfMissing(const QString &key, const QString &s, const QStringList &columns,
                                   const QVariantList &values)
{
    dropSnapshot();
    QStringList names{QStringLiteral("key"), QStringLiteral("s")};
    for (const QString &c : columns)
        names << column(c);
    bool made = false;
    m_session.runInTransaction([&] {
        if (hasRow(key, s))
            return;
        const QStringList marks(names.size(), QStringLiteral("?"));
        m_session.exec(QStringLiteral("INSERT INTO set_t (") + names.join(u',') + QStringLiteral(") VALUES (")
                           + marks.join(u',') + u')',
                       QVariantList{key, s} + values);
        made = true;
    });
    return made;
}

// The identity is key, s and s2, so rows that share key and s but differ in s2 are upserted
// separately.
void SettingsRows::upsertBySecond(const QString &key, const QString &s, const QString &s2,
                                  const QStringList &columns, const QVariantList &values)
{
    upsertWhere({QStringLiteral("key"), QStringLiteral("s"), QStringLiteral("s2")}, {key, s, s2}, columns, values);
}

// Removes every row with this key and name and returns how many went.
int SettingsRows::removeRows(const QString &key, const QString &s)
{
    dropSnapshot();
    int removed = 0;
    m_session.runInTransaction([&] {
        removed = m_session.exec(QStringLiteral("DELETE FROM set_t WHERE key = ? AND s = ?"), {key, s}).numRowsAffected();
    });
    return removed;
}

// Reads the first row in idno order that matches all three of key, s and s1.
std::optional<std::pair<int, QString>> SettingsRows::idnoAndMemo(const QString &key, const QString &s, const QString &s1)
{
    const auto row = m_session.firstRow(
        QStringLiteral("SELECT idno, memo1 FROM set_t WHERE key = ? AND s = ? AND s1 = ? ORDER BY idno"), {key, s, s1});
    if (!row)
        return std::nullopt;
    return std::make_pair(row->value(0).toInt(), row->value(1).toString());
}

// Only the first template row is claimed (claiming every one would register
// this computer twice); a new row is added when there is none, and nothing
// happens when this computer has its row already (a second installation).
void SettingsRows::claimDefinitionTemplate(const QString &definitions, const QString &widths)
{
    // Drops the snapshot before the transaction, as every write here does, so no read answers from
    // rows taken before this change.
    dropSnapshot();
    m_session.runInTransaction([&] {
        // The lock covers the three steps, so two computers cannot both take the same template row
        // or both insert.
        m_session.lockTableForWrite(QStringLiteral("set_t"));
        // The row of this computer's name is its own: the installation's
        // definition file names this computer as the database's.
        if (m_session.exec(QStringLiteral("UPDATE set_t SET chk1 = ? WHERE key = ? AND s = ?"),
                           {true, settingkey::Definition, m_computer})
                .numRowsAffected()
            > 0)
            return;
        // Takes the lowest-idno definition row whose s is empty and gives it this computer's name,
        // its own flags and the given texts; the subquery selects one idno, so at most one row
        // changes.
        const int changed =
            m_session
                .exec(QStringLiteral("UPDATE set_t SET s = ?, chk = ?, chk1 = ?, memo1 = ?, memo2 = ? WHERE idno = "
                                     "(SELECT MIN(idno) FROM set_t WHERE key = ? AND s = '')"),
                      {m_computer, true, true, definitions, widths, settingkey::Definition})
                .numRowsAffected();
        if (changed > 0)
            return;
        m_session.exec(QStringLiteral("INSERT INTO set_t (key, s, chk, chk1, memo1, memo2) VALUES (?, ?, ?, ?, ?, ?)"),
                       {settingkey::Definition, m_computer, true, true, definitions, widths});
    });
}

// Copies memo1 and memo2 from the row with templateIdno into a new own row; a missing template row
// gives empty texts. chk1 is not set here, so the new row is left unmarked.
void SettingsRows::addOwnRowFromTemplate(int templateIdno)
{
    dropSnapshot();
    m_session.runInTransaction([&] {
        const auto row = m_session.firstRow(QStringLiteral("SELECT memo1, memo2 FROM set_t WHERE idno = ?"), {templateIdno});
        m_session.exec(QStringLiteral("INSERT INTO set_t (key, s, chk, memo1, memo2) VALUES (?, ?, ?, ?, ?)"),
                       {settingkey::Definition, m_computer, true, row ? row->value(0).toString() : QString(),
                        row ? row->value(1).toString() : QString()});
    });
}

// Reads memo1 of the common print settings row; this is the one print memo1 the snapshot holds, so
// it is served from there while one is active.
QString SettingsRows::commonPrintSettings()
{
    return textOf(settingkey::PrintSettings, QStringLiteral("共通"), QStringLiteral("memo1"));
}

// With any active snapshot the list comes from the held print rows in idno order, whichever
// computer it was loaded for, since print rows are not per-computer and their idno and s1 are
// always held.
QList<PrintSettingRow> SettingsRows::printSettings(const QString &kind)
{
    QList<PrintSettingRow> rows;
    if (const SnapshotRows *held = snapshotOf(m_session)) {
        for (const QSqlRecord &row : held->rows)
            if (row.value(QStringLiteral("key")).toString() == settingkey::PrintSettings
                && row.value(QStringLiteral("s")).toString() == kind)
                rows.append({row.value(QStringLiteral("idno")).toInt(), row.value(QStringLiteral("s1")).toString()});
        return rows;
    }
    QSqlQuery query = m_session.exec(
        QStringLiteral("SELECT idno, s1 FROM set_t WHERE key = ? AND s = ? ORDER BY idno"), {settingkey::PrintSettings, kind});
    while (query.next())
        rows.append({query.value(0).toInt(), query.value(1).toString()});
    return rows;
}

// Not served by the snapshot, which lacks memo1 of every non-common print row; an unknown idno
// yields an empty string.
QString SettingsRows::printSettingText(int idno)
{
    return m_session.scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE idno = ?"), {idno}).toString();
}

// date works as a version: a name not stored yet is inserted, an older stored n is replaced, and
// an equal or newer one is kept. Example: stored n 20 with date 30 updates both n and memo1, while
// date 20 leaves the row as is.
void SettingsRows::storePrintDefinition(const QString &name, int date, const QString &definition)
{
    dropSnapshot();
    m_session.runInTransaction([&] {
        const QVariant stored = m_session.scalar(
            QStringLiteral("SELECT n FROM set_t WHERE key = ? AND s1 = ? ORDER BY idno"), {settingkey::PrintSettings, name});
        // A null n counts the same as no row, so a row whose n is null makes another row of the
        // same name be inserted.
        if (stored.isNull()) {
            m_session.exec(QStringLiteral("INSERT INTO set_t (key, s1, n, memo1) VALUES (?, ?, ?, ?)"),
                           {settingkey::PrintSettings, name, date, definition});
        } else if (stored.toInt() < date) {
            // The update rewrites every print row of this name, not only the first one read.
            m_session.exec(QStringLiteral("UPDATE set_t SET n = ?, memo1 = ? WHERE key = ? AND s1 = ?"),
                           {date, definition, settingkey::PrintSettings, name});
        }
    });
}

// ---- the designer's layouts and the sender rows ------------------------------

namespace {
// Sender rows share set_t with the settings but use their own key word, which keeps them out of
// every settingkey lookup and out of the snapshot.
const QString kSenderKey = QStringLiteral("差出設定");
}

std::optional<PrintLayoutRow> SettingsRows::printLayout(int idno)
{
    // Requires the row to be a print settings row, so an idno of another kind of row gives
    // nothing.
    const auto row = m_session.firstRow(
        QStringLiteral("SELECT idno, s, s1, s2, s3, chk1, memo1 FROM set_t WHERE idno = ? AND key = ?"),
        {idno, settingkey::PrintSettings});
    if (!row)
        return std::nullopt;
    PrintLayoutRow layout;
    layout.idno = row->value(0).toInt();
    layout.kind = row->value(1).toString();
    layout.title = row->value(2).toString();
    layout.s2 = row->value(3).toString();
    layout.s3 = row->value(4).toString();
    // chk1 may be stored in several forms, so it is read through toBoolTolerant like the other
    // flags.
    layout.titleLocked = toBoolTolerant(row->value(5));
    layout.definition = row->value(6).toString();
    return layout;
}

// exceptIdno excludes the row being renamed; passing 0 checks every row, since no row has idno 0.
bool SettingsRows::printTitleTaken(const QString &kind, const QString &title, int exceptIdno)
{
    return !m_session
                .scalar(QStringLiteral("SELECT idno FROM set_t WHERE key = ? AND s = ? AND s1 = ? AND idno <> ?"),
                        {settingkey::PrintSettings, kind, title, exceptIdno})
                .isNull();
}

// Returns the new idno, or 0 when the title is already taken for this kind; the check and insert
// run under one lock so two computers cannot add the same title.
int SettingsRows::addPrintLayout(const QString &kind, const QString &title, int date, const QString &definition)
{
    dropSnapshot();
    int idno = 0;
    m_session.runInTransaction([&] {
        m_session.lockTableForWrite(QStringLiteral("set_t"));
        // The check must follow the lock so a title added by another computer a moment ago is
        // seen.
        if (printTitleTaken(kind, title, 0))
            return;
        idno = int(m_session.insertReturning(
            QStringLiteral("INSERT INTO set_t (n, key, s, s1, s3, memo1) VALUES (?, ?, ?, ?, ?, ?)"),
            {date, settingkey::PrintSettings, kind, title, QStringLiteral("新規登録"), definition}, QStringLiteral("idno")));
    });
    return idno;
}

// Returns 0 when idno is not a print row, kLayoutTitleTaken when another layout of the same kind
// has the title, and otherwise the number of rows updated.
int SettingsRows::updatePrintLayout(int idno, const QString &title, int date, const QString &definition)
{
    dropSnapshot();
    int changed = 0;
    m_session.runInTransaction([&] {
        m_session.lockTableForWrite(QStringLiteral("set_t"));
        // The kind comes from the stored row, so the title check compares only against layouts of
        // the same kind.
        const QVariant kind = m_session.scalar(QStringLiteral("SELECT s FROM set_t WHERE idno = ? AND key = ?"),
                                               {idno, settingkey::PrintSettings});
        if (kind.isNull())
            return;
        if (printTitleTaken(kind.toString(), title, idno)) {
            changed = kLayoutTitleTaken;
            return;
        }
        changed = m_session
                      .exec(QStringLiteral("UPDATE set_t SET s1 = ?, n = ?, memo1 = ? WHERE idno = ? AND key = ?"),
                            {title, date, definition, idno, settingkey::PrintSettings})
                      .numRowsAffected();
    });
    return changed;
}

// Only a print settings row is changed; any other idno is left alone.
void SettingsRows::setPrintLayoutSettings(int idno, const QString &s2)
{
    dropSnapshot();
    m_session.runInTransaction([&] {
        m_session.exec(QStringLiteral("UPDATE set_t SET s2 = ? WHERE idno = ? AND key = ?"),
                       {s2, idno, settingkey::PrintSettings});
    });
}

// The key condition keeps this from deleting a row of another kind that happens to have this idno.
void SettingsRows::deletePrintLayout(int idno)
{
    dropSnapshot();
    m_session.runInTransaction([&] {
        m_session.exec(QStringLiteral("DELETE FROM set_t WHERE idno = ? AND key = ?"), {idno, settingkey::PrintSettings});
    });
}

// Each entry pairs the idno with the sender's name from s, in creation order.
QList<PrintSettingRow> SettingsRows::senders()
{
    QList<PrintSettingRow> rows;
    QSqlQuery query = m_session.exec(QStringLiteral("SELECT idno, s FROM set_t WHERE key = ? ORDER BY idno"), {kSenderKey});
    while (query.next())
        rows.append({query.value(0).toInt(), query.value(1).toString()});
    return rows;
}

// Returns s, memo1 and chk1 in that order, so callers read them by position; any other kind of row
// gives nothing.
std::optional<QSqlRecord> SettingsRows::senderRow(int idno)
{
    return m_session.firstRow(QStringLiteral("SELECT s, memo1, chk1 FROM set_t WHERE idno = ? AND key = ?"),
                              {idno, kSenderKey});
}

// Returns the new row's idno; names are not checked for duplicates, unlike print layout titles.
int SettingsRows::addSender(const QString &name, const QString &memo)
{
    dropSnapshot();
    int idno = 0;
    m_session.runInTransaction([&] {
        idno = int(m_session.insertReturning(QStringLiteral("INSERT INTO set_t (key, s, memo1) VALUES (?, ?, ?)"),
                                             {kSenderKey, name, memo}, QStringLiteral("idno")));
    });
    return idno;
}

// Returns the count of updated rows; 0 means idno is not a sender row.
int SettingsRows::updateSender(int idno, const QString &name, const QString &memo)
{
    dropSnapshot();
    int changed = 0;
    m_session.runInTransaction([&] {
        changed = m_session
                      .exec(QStringLiteral("UPDATE set_t SET s = ?, memo1 = ? WHERE idno = ? AND key = ?"),
                            {name, memo, idno, kSenderKey})
                      .numRowsAffected();
    });
    return changed;
}

} // namespace quenlar
