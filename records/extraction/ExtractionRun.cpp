// The extraction run over this computer's work table.

#include "records/extraction/ExtractionRun.h"

#include "core/data/DataModule.h"
#include "core/data/SelectionLists.h"
#include "core/helpers/ParamText.h"
#include "records/extraction/PhoneSearch.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/NativeConnection.h"
#include "platform/db/Schema.h"
#include "platform/db/WorkDatabase.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <optional>

namespace quenlar {

namespace {

const QString kMark = QStringLiteral("tyusyutuchk");

bool plainName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// The table of a work table's kept counts; none when the name would be
// longer than a server keeps a name: cut short, it would name the work
// table itself.
QString countsTable(const QString &workTable)
{
    const QString name = workTable.toLower() + QStringLiteral("_counts");
    return name.size() <= 63 ? name : QString();
}

// A field's value as text on both engines; null reads as empty.
QString textOf(const QString &column)
{
    return QStringLiteral("COALESCE(CAST(") + column + QStringLiteral(" AS TEXT), '')");
}

// The test of a searched field: never an empty value, then the pattern.
// Phone numbers are compared in their ASCII form, so either digit width
// finds the other. A text column is tested as it stands, so the engine
// reads it without converting every row; a NULL fails "<> ''" as the empty
// text does, so the same rows match. A pattern with a letter of its own
// never matches an empty value: no test of every row for one then.
QString searchedMatch(const QString &field, bool textColumn, const SearchPattern &pattern)
{
    const QString value = isPhoneField(field) ? asciiPhoneSql(textOf(field)) : textColumn ? field : textOf(field);
    const QString like = value + QStringLiteral(" LIKE ? ESCAPE '\\'");
    return pattern.text.isEmpty() ? value + QStringLiteral(" <> '' AND ") + like : like;
}

SearchPattern searchedPattern(const QString &field, const QString &searchText)
{
    return SearchPattern::parse(isPhoneField(field) ? ToAsciiForms(searchText) : searchText);
}

// The table of the kept counts, made once and emptied by each run: its
// schema is not changed (nor, on SQLite, every prepared statement made
// again) at each run. No text of unbounded length: the table has no side
// table for long values.
QList<BoundStatement> keptCountsEmptied(const QString &kept)
{
    return {{QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kept
                 + QStringLiteral(" (keyfield VARCHAR(63) NOT NULL, hits INTEGER NOT NULL, patients INTEGER NOT NULL)"),
             {}},
            {QStringLiteral("DELETE FROM ") + kept, {}}};
}

// The statement that keeps a run's counts beside its work table w, whose
// columns are given. patientsLeftToList: w has its patient index, through
// which the list of patients counts them.
BoundStatement keptCountsInsert(const QString &w, const ExtractionCounts &counts, const QStringList &columns,
                                bool patientsLeftToList = false)
{
    // Counted as the list counts them: patients still there with a hit.
    QString patients = QStringLiteral("?");
    QVariantList values{counts.keyField, counts.hits};
    if (counts.keyField == u"kkid") {
        values << counts.hits;
    } else if (columns.contains(QStringLiteral("kkid")) && patientsLeftToList) {
        // Left to the list of patients, which counts them through the
        // patient index at its first open (a fifth of a second for a
        // practice's 50,000 patients): the list in one grid never needs
        // them, and the run's time is the copy's.
        values << kExtractionPatientsUncounted;
    } else if (columns.contains(QStringLiteral("kkid"))) {
        // Read from the hits, each patient looked up by key: SQLite would
        // otherwise read every patient of the practice.
        patients = QStringLiteral("(SELECT COUNT(*) FROM (SELECT DISTINCT kkid FROM ") + w + QStringLiteral(" WHERE ")
            + kMark + QStringLiteral(" = ?) AS hit WHERE EXISTS (SELECT 1 FROM user_t WHERE user_t.kkid = hit.kkid))");
        values << true;
    } else {
        values << 0;
    }
    return {QStringLiteral("INSERT INTO ") + countsTable(w) + QStringLiteral(" (keyfield, hits, patients) VALUES (?, ?, ")
                + patients + u')',
            values};
}

// The statement that keeps the counts of a work table w whose every row is
// a hit, both read from the table in one pass: the rows, and the patients
// still there among them (none without kkid). The mark is not read: it lies
// past nearly every other column.
BoundStatement keptCountsOfAllHits(const QString &w, const QString &keyField, const QStringList &columns)
{
    const QString insert =
        QStringLiteral("INSERT INTO ") + countsTable(w) + QStringLiteral(" (keyfield, hits, patients) SELECT ?, ");
    if (!columns.contains(QStringLiteral("kkid")))
        return {insert + QStringLiteral("COUNT(*), 0 FROM ") + w, {keyField}};
    return {insert + QStringLiteral("COALESCE(SUM(hit.n), 0), COUNT(user_t.kkid) FROM (SELECT kkid, COUNT(*) AS n FROM ")
                + w + QStringLiteral(" GROUP BY kkid) AS hit LEFT JOIN user_t ON user_t.kkid = hit.kkid"),
            {keyField}};
}

// Work tables being dropped on a server in the background, so the window
// closes at once; a run and a drop of its own wait for their end first, or
// the two would drop and make the same name at once.
BackgroundStatements &serverDrops()
{
    static BackgroundStatements drops;
    return drops;
}

// The server deletes a large table's files as its drop commits (seconds
// for millions of rows): the work table and its counts are dropped on a
// connection of their own, and the caller goes on at once. False where
// there is no server to ask.
bool dropInBackground(DbSession &session, const QString &workTable)
{
    if (!session.isPostgres() || session.linkLost() || session.transactionDepth() > 0)
        return false;
    const QString kept = countsTable(workTable);
    QByteArray drops = "BEGIN; ";
    if (!kept.isEmpty())
        drops += "DROP TABLE IF EXISTS " + kept.toUtf8() + "; ";
    drops += "DROP TABLE IF EXISTS " + workTable.toUtf8() + "; COMMIT";
    serverDrops().start(session.params(), drops);
    session.forgetColumns(workTable);
    if (!kept.isEmpty())
        session.forgetColumns(kept);
    return true;
}

// The index the list looks hits up by: key and mark. made: the name the
// work table was made under.
BoundStatement keyIndex(const QString &made, const QString &workTable, const QString &key)
{
    return {QStringLiteral("CREATE INDEX IF NOT EXISTS ") + made + QStringLiteral("_key ON ") + workTable
                + QStringLiteral(" (") + key + QStringLiteral(", ") + kMark + u')',
            {}};
}

// The index the list reads a patient's hits by: patient and mark, then
// date, time and key, so the one-grid list learns its first screen's keys
// from this index alone, not from the scattered records. made: the name
// the work table was made under. patientAlone: the patient alone, where
// every row of a server's fresh copy is a hit and the run leaves its pages
// to the server's own vacuum: the list then reads each hit's columns from
// the table anyway, and the mark, which lies past every other column there,
// would make the build take each row apart whole (400,000 hits: the index
// in about half the time).
BoundStatement patientIndex(const QString &made, const QString &workTable, const QStringList &columns,
                            const QString &key, bool patientAlone = false)
{
    QStringList byPatient{QStringLiteral("kkid")};
    if (!patientAlone) {
        byPatient << kMark;
        for (const QString &column : {QStringLiteral("timeline"), QStringLiteral("gikoku1")})
            if (columns.contains(column))
                byPatient << column;
        byPatient << key;
    }
    return {QStringLiteral("CREATE INDEX IF NOT EXISTS ") + made + QStringLiteral("_kkid ON ") + workTable
                + QStringLiteral(" (") + byPatient.join(QStringLiteral(", ")) + u')',
            {}};
}

// SQLite's LIKE ignores the case of ASCII letters, PostgreSQL's does not;
// the run compares with case on both.
class CaseSensitiveLike
{
public:
    explicit CaseSensitiveLike(DbSession &session) : m_session(session)
    {
        if (!m_session.isPostgres())
            m_session.exec(QStringLiteral("PRAGMA case_sensitive_like = true"));
    }
    ~CaseSensitiveLike()
    {
        if (m_session.isPostgres())
            return;
        try {
            m_session.exec(QStringLiteral("PRAGMA case_sensitive_like = false"));
        } catch (...) {
        }
    }

private:
    DbSession &m_session;
};

// SQLite sorts an index's keys in pieces as large as the practice's cache,
// and all in one piece while temporary data stays in memory: a single sort
// of millions of keys, during which Esc is not heard for seconds. For the
// run the pieces go to temporary files, and are made small while the work
// table's indexes are built. Changed outside the transaction only.
class SqliteSortsInPieces
{
public:
    explicit SqliteSortsInPieces(DbSession &session) : m_session(session)
    {
        if (m_session.isPostgres() || m_session.transactionDepth() > 0)
            return;
        try {
            m_session.exec(QStringLiteral("PRAGMA temp_store = FILE"));
            m_changed = true;
        } catch (const DatabaseError &) {
        }
    }
    ~SqliteSortsInPieces()
    {
        if (!m_changed)
            return;
        try {
            m_session.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        } catch (...) {
        }
    }

    // While the indexes are built: pieces of 8 MB.
    static void smallPieces(DbSession &session, const std::function<void()> &work)
    {
        const QVariant cache = session.scalar(QStringLiteral("PRAGMA main.cache_size"));
        session.exec(QStringLiteral("PRAGMA main.cache_size = -8192"));
        const auto restore = qScopeGuard([&] {
            try {
                session.exec(QStringLiteral("PRAGMA main.cache_size = ") + QString::number(cache.toLongLong()));
            } catch (...) {
            }
        });
        work();
    }

private:
    DbSession &m_session;
    bool m_changed = false;
};

} // namespace

SearchPattern SearchPattern::parse(const QString &searchText)
{
    SearchPattern p;
    const bool head = searchText.startsWith(u'*');
    const bool tail = searchText.size() >= 2 && searchText.endsWith(u'*');
    if (head && tail) {
        p.kind = Kind::Contains;
        p.text = searchText.mid(1, searchText.size() - 2);
    } else if (head) {
        p.kind = Kind::EndsWith;
        p.text = searchText.mid(1);
    } else if (searchText.endsWith(u'*')) {
        p.kind = Kind::StartsWith;
        p.text = searchText.left(searchText.size() - 1);
    } else {
        p.text = searchText;
    }
    return p;
}

QString SearchPattern::likePattern() const
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    switch (kind) {
    case Kind::Contains: return u'%' + escaped + u'%';
    case Kind::EndsWith: return u'%' + escaped;
    case Kind::StartsWith: return escaped + u'%';
    case Kind::Equals: break;
    }
    return escaped;
}

bool SearchPattern::matches(const QString &value) const
{
    if (value.isEmpty())
        return false;
    switch (kind) {
    case Kind::Contains: return value.contains(text);
    case Kind::EndsWith: return value.endsWith(text);
    case Kind::StartsWith: return value.startsWith(text);
    case Kind::Equals: break;
    }
    return value == text;
}

ExtractionRun::ExtractionRun(DbSession &session, const QString &workTable, qint64 countsKeptFromRows)
    : m_session(session)
    , m_workTable(workTable.toLower())
    , m_countsKeptFromRows(countsKeptFromRows)
{
    // The name comes from the settings record: never a lasting table.
    if (!plainName(m_workTable) || schema::findTable(m_workTable))
        throw DatabaseError(QStringLiteral("抽出用の作業表の名前が正しくありません:") + workTable);
}

// What one run works with, step after step.
struct ExtractionRun::Plan {
    QString source;
    QString key;
    QStringList searched;
    QStringList searchTexts;
    SqlCondition condition;
    bool allMustMatch = false;
    // The work table and the copy name the same columns, in one order.
    QStringList columns;
    bool postgres = false;
    // Without all-must-match, a row that misses the condition may still
    // match a search text: every row is copied and the condition only marks.
    bool copyAll = false;
    // Every copied row is a hit unless a search text still decides the mark.
    bool copiedAreHits = false;
    // The name the work table is made under, and the kept counts' table.
    QString made;
    QString kept;
    QString keptMade;
    const TableDef *definition = nullptr;
    std::optional<QSqlRecord> realColumns;
    // The report, which turns the operator's giving up into an error that
    // rolls the transaction back.
    WorkStep step;
    qint64 copied = 0;
    ExtractionCounts counts;
    QStringList looked;
    int passes = 0;
};

int ExtractionRun::run(const QString &keyField, const SqlCondition &condition, const QStringList &fields,
                       const QString &table, const QStringList &searchTexts, bool allMustMatch,
                       const WorkStep &outerStep)
{
    // A table of the run before still being dropped: heard, and Esc gives up.
    serverDrops().wait([&] { ReportStep(outerStep, 0, 0); });
    // An extraction over a large practice runs as long as it needs: the
    // client waits while the server is heard from, and the server's limit
    // is lifted inside the run's transaction alone (SET LOCAL: no round
    // trips to put it back).
    LongWorkScope longWork(m_session, LongWorkScope::ServerTimeout::SetByTheWork);
    Plan p;
    p.source = m_session.checkedTable(table);
    p.key = m_session.checkedColumn(p.source, keyField);
    for (const QString &field : fields)
        p.searched << m_session.checkedColumn(p.source, QString(field).remove(u' '));
    p.searchTexts = searchTexts;
    p.condition = condition;
    p.allMustMatch = allMustMatch;
    p.definition = schema::findTable(p.source);
    // Read before the work table is dropped, which makes the session forget them.
    p.columns = m_session.columns(p.source);
    p.postgres = m_session.isPostgres();
    p.copyAll = !allMustMatch && !p.searched.isEmpty();
    bool listField = false;
    for (const QString &field : std::as_const(p.searched))
        listField = listField || field.contains(QStringLiteral("clist"));
    p.copiedAreHits = !p.copyAll && !listField;
    p.counts.keyField = p.key;
    // Made in the work tables' own file where there is one (outside the
    // transaction: a file is attached only there).
    p.made = AttachedWorkTable(m_session, m_workTable);
    p.kept = countsTable(m_workTable);
    p.keptMade = p.kept.isEmpty() ? QString() : p.made.chopped(m_workTable.size()) + p.kept;

    CaseSensitiveLike caseGuard(m_session);
    SqliteSortsInPieces sortGuard(m_session);
    // A cancel goes through the transaction as an error, so it rolls back.
    bool cancelled = false;
    if (outerStep)
        p.step = [&](qint64 done, qint64 total) {
            try {
                outerStep(done, total);
            } catch (const WorkCancelled &) {
                cancelled = true;
                throw DatabaseError(QStringLiteral("抽出を中止しました"));
            }
        };
    try {
        m_session.runInTransaction([&] {
            ReportStep(p.step, 0, 0);
            if (p.postgres)
                copyOnServer(p);
            else
                copyOnSqlite(p);
            markAndFinish(p);
        });
    } catch (const DatabaseError &) {
        // Esc amid a stall reaches no server: the silence ended the run,
        // and that is what the operator is told.
        if (cancelled && m_session.linkLost())
            throw DatabaseError(kServerNoAnswer);
        if (cancelled)
            throw WorkCancelled();
        throw;
    }
    return p.counts.hits;
}

QString ExtractionRun::matchOf(Plan &p, const QString &field, const SearchPattern &pattern)
{
    // Which searched fields are text columns: by the schema, else by the
    // types the table really has (read once, only then).
    if (p.definition && p.definition->hasColumn(field))
        return searchedMatch(field, p.definition->kindOf(field) == ColumnKind::Text, pattern);
    if (!p.realColumns)
        p.realColumns = m_session.database().record(p.source);
    const QSqlField column = p.realColumns->field(field);
    return searchedMatch(field, column.isValid() && column.metaType().id() == QMetaType::QString, pattern);
}

BoundStatement ExtractionRun::copySelect(Plan &p, bool markAdded, bool counted)
{
    // The copy sets the mark as it copies: one pass over the rows, not a
    // copy followed by an UPDATE of every copied row. Without all-must-
    // match every row is copied and the condition decides the mark. On
    // SQLite the mark passes through a function that counts the rows as
    // they are copied, for the operator to hear.
    const bool markedByCondition = p.copyAll && !p.condition.isEmpty();
    QStringList selected;
    QVariantList values;
    for (const QString &column : std::as_const(p.columns)) {
        if (column.compare(kMark, Qt::CaseInsensitive) != 0 || markAdded) {
            selected << column;
            continue;
        }
        QString mark;
        if (markedByCondition) {
            mark = QStringLiteral("CASE WHEN ") + p.condition.sql + QStringLiteral(" THEN true ELSE false END");
            values += p.condition.values;
        } else {
            mark = p.copyAll ? QStringLiteral("false") : QStringLiteral("true");
        }
        selected << (counted ? QStringLiteral("quenlar_counted(") + mark + u')' : mark) + QStringLiteral(" AS ") + column;
    }
    // When every field must match, the text fields' patterns join the
    // condition of the copy: only the hits are copied and marked, instead
    // of copying the candidates and unmarking most of them again.
    QStringList where;
    if (!p.copyAll && !p.condition.isEmpty()) {
        where << u'(' + p.condition.sql + u')';
        values += p.condition.values;
    }
    if (p.allMustMatch) {
        for (int i = 0; i < p.searched.size(); ++i) {
            if (p.searched.at(i).contains(QStringLiteral("clist")))
                continue;
            const SearchPattern pattern = searchedPattern(p.searched.at(i), p.searchTexts.value(i));
            where << u'(' + matchOf(p, p.searched.at(i), pattern) + u')';
            values << pattern.likePattern();
        }
    }
    return {QStringLiteral(" SELECT ") + selected.join(u',') + QStringLiteral(" FROM ") + p.source
                + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))),
            values};
}

// The kept counts go with the table they count: forgotten with it here,
// and written again in this transaction once they are known.
QList<BoundStatement> ExtractionRun::dropsBeforeCopy(Plan &p)
{
    QList<BoundStatement> drops;
    if (!p.kept.isEmpty()) {
        drops << keptCountsEmptied(p.kept);
        drops.first().sql.replace(p.kept, p.keptMade);
    }
    drops << BoundStatement{QStringLiteral("DROP TABLE IF EXISTS ") + m_workTable, {}};
    return drops;
}

void ExtractionRun::copyOnServer(Plan &p)
{
    // Where the mark is one value for every copied row, a server copies the
    // rows as they are stored and the mark becomes a column added with that
    // value, kept once for the table instead of in each row: a row written
    // anew for its mark costs the server a pass over all its columns, as
    // much again as the copy for a few hundred hits.
    const bool markAdded =
        !(p.copyAll && !p.condition.isEmpty()) && p.columns.contains(kMark, Qt::CaseInsensitive);
    const BoundStatement select = copySelect(p, markAdded, false);
    const QString &w = m_workTable;
    // The settings, the drops and the copy are sent together: one wait for
    // all. The limit is lifted inside the run's transaction alone (SET
    // LOCAL: no round trip to put it back). The run indexes the work table
    // of many hits alone, whose scan and sort the server's workers share as
    // they share the copy's (400,000 hits: half the time of one process).
    // The list's plans need no more of its statistics than the table's size
    // and whether a column's values are each their own, which the smallest
    // sample (300 rows) tells. One CREATE TABLE … AS: the server may read
    // the table with parallel workers, which it never does for an INSERT …
    // SELECT. The operator is heard and may give up while the server works.
    QList<BoundStatement> first{{QStringLiteral("SET LOCAL statement_timeout = 0"), {}},
                                {QStringLiteral("SET LOCAL default_statistics_target = 1"), {}},
                                {QStringLiteral("SET LOCAL client_min_messages = warning"), {}}};
    first << dropsBeforeCopy(p) << BoundStatement{QStringLiteral("CREATE TABLE ") + w + QStringLiteral(" AS") + select.sql,
                                                   select.values};
    const qsizetype copy = first.size() - 1;
    // The column keeps its default: no row is ever added to the work table
    // on a server, and dropping it was a change of the catalog as long as a
    // tenth of the copy of a thousand hits.
    if (markAdded)
        first << BoundStatement{QStringLiteral("ALTER TABLE ") + w + QStringLiteral(" DROP COLUMN ") + kMark
                                    + QStringLiteral(", ADD COLUMN ") + kMark + QStringLiteral(" BOOLEAN DEFAULT ")
                                    + (p.copyAll ? QStringLiteral("false") : QStringLiteral("true")),
                                {}};
    p.copied = ExecPostgresPipeline(m_session, first, [&] { ReportStep(p.step, 0, 0); }).at(copy);
    m_session.forgetColumns(p.kept);
    m_session.forgetColumns(w);
    ReportStep(p.step, p.copied, 0);
}

void ExtractionRun::copyOnSqlite(Plan &p)
{
    const QString &w = m_workTable;
    // A table of the run before, dropped here, lies in the work tables' own
    // file, so its pages are freed there; the operator is heard and may give
    // up meanwhile.
    for (const BoundStatement &drop : dropsBeforeCopy(p))
        RunSqliteWatched(m_session, [&] { m_session.exec(drop.sql); },
                         !p.step ? std::function<void()>() : [&] { ReportStep(p.step, 0, 0); });
    m_session.exec(QStringLiteral("CREATE TABLE ") + p.made + QStringLiteral(" AS SELECT ") + p.columns.join(u',')
                   + QStringLiteral(" FROM ") + p.source + QStringLiteral(" WHERE 1 = 0"));
    m_session.forgetColumns(w);
    // One statement, so the engine reads the rows by the index the
    // condition suits (a date range: a year of the practice, not all
    // twenty); the operator hears the rows copied so far and may give up as
    // it goes.
    const BoundStatement select = copySelect(p, false, bool(p.step));
    const QString insert = QStringLiteral("INSERT INTO ") + w + select.sql;
    RunSqliteCounted(
        m_session, [&] { p.copied = m_session.exec(insert, select.values).numRowsAffected(); },
        [&](const SqliteProgress &progress) { ReportStep(p.step, progress.counted, 0); });
    ReportStep(p.step, p.copied, 0);
}

void ExtractionRun::markAndFinish(Plan &p)
{
    const QString &w = m_workTable;
    // Each search text not already in the copy's condition marks the rows
    // it matches; clist fields are compared on their entries' texts.
    QList<BoundStatement> marks;
    QList<int> listFields;
    for (int i = 0; i < p.searched.size(); ++i) {
        const QString &field = p.searched.at(i);
        const SearchPattern pattern = searchedPattern(field, p.searchTexts.value(i));
        if (field.contains(QStringLiteral("clist")))
            listFields << i;
        else if (!p.allMustMatch)
            marks << BoundStatement{QStringLiteral("UPDATE ") + w + QStringLiteral(" SET ") + kMark
                                        + QStringLiteral(" = ? WHERE ") + matchOf(p, field, pattern),
                                    {true, pattern.likePattern()}};
    }
    const BoundStatement countMarked{QStringLiteral("SELECT COUNT(*) FROM ") + w + QStringLiteral(" WHERE ") + kMark
                                         + QStringLiteral(" = ?"),
                                     {true}};
    // What follows is heard as the share done of its passes over the copied
    // rows: each statement one, the index builds and the counts included.
    // How far a statement has come is told by the engine's steps.
    const int finishing = int(finishingStatements(p).size());
    // A list field changes the marks it decides one row at a time, by key:
    // looked up in the key index (the one the list reads), where without it
    // each change would read the whole copy again.
    const bool marksByKey = !listFields.isEmpty();
    p.passes = int(marks.size() + listFields.size()) + (p.copiedAreHits ? 0 : 1) + finishing + (marksByKey ? 1 : 0);
    Passes passes{p, 0, p.passes};
    for (const BoundStatement &mark : std::as_const(marks))
        execPass(passes, mark);
    if (marksByKey)
        execPass(passes, keyIndex(p.made.chopped(w.size()) + w, w, p.key));
    for (const int i : std::as_const(listFields)) {
        testListField(p.key, p.searched.at(i), searchedPattern(p.searched.at(i), p.searchTexts.value(i)),
                      p.allMustMatch, [&](qint64 rows) { passes.report(rows); });
        passes.next();
    }
    // Every copied row is a hit unless a search text decided the mark.
    if (p.copiedAreHits) {
        p.counts.hits = int(p.copied);
    } else {
        QSqlQuery count = execPass(passes, countMarked);
        p.counts.hits = count.next() ? count.value(0).toInt() : 0;
    }
    const QList<BoundStatement> finish = finishingStatements(p);
    if (p.postgres) {
        for (const BoundStatement &statement : finish)
            execOnServer(passes, statement);
    } else {
        SqliteSortsInPieces::smallPieces(m_session, [&] {
            for (const BoundStatement &statement : finish)
                execPass(passes, statement);
        });
    }
    m_session.forgetColumns(p.kept);
    passes.report(0);
}

void ExtractionRun::Passes::report(qint64 rows) const
{
    const qint64 n = std::max<qint64>(plan.copied, 1);
    ReportStep(plan.step, done * n + std::min(rows, n), std::max(total, 1) * n);
}

QSqlQuery ExtractionRun::execPass(Passes &passes, const BoundStatement &statement)
{
    QSqlQuery query;
    if (passes.plan.postgres) {
        query = m_session.exec(statement.sql, statement.values);
    } else {
        // About ten instructions of the engine's program for each row.
        RunSqliteCounted(
            m_session, [&] { query = m_session.exec(statement.sql, statement.values); },
            [&](const SqliteProgress &progress) { passes.report(progress.kilosteps * 100); });
    }
    passes.next();
    passes.report(0);
    return query;
}

void ExtractionRun::execOnServer(Passes &passes, const BoundStatement &statement)
{
    // The server's own progress of an index build or an analyze, read over
    // the connection that watches it for silence; only what was read after
    // the statement was sent, and only growing.
    const quint64 after = m_session.serverProgressAsks();
    const qint64 rows = std::max<qint64>(passes.plan.copied, 1);
    double share = 0;
    ExecPostgresBound(m_session, statement.sql, statement.values, [&] {
        const std::optional<ServerProgress> read = m_session.serverProgress();
        if (read && read->ask > after && read->command != ServerProgress::Command::None) {
            share = std::max(share, read->share);
        }
        passes.report(qint64(share * double(rows)));
    });
    passes.next();
    passes.report(0);
}

QList<BoundStatement> ExtractionRun::finishingStatements(Plan &p)
{
    const QString &w = m_workTable;
    const QString &key = p.key;
    // The result list looks hits up by key (and a patient's hits by kkid),
    // the mark read from the index, while reading its first block in order
    // instead of reading every hit first. Built once the rows are in: one
    // sort each instead of an insert per row. On a server fewer hits than it
    // indexes are read whole by the list (hashed, then each looked
    // up by its key): their indexes and statistics would cost the run more
    // than they save the list.
    QList<BoundStatement> finish;
    p.looked = {key, kMark};
    if (key != u"kkid" && p.columns.contains(QStringLiteral("kkid")))
        p.looked << QStringLiteral("kkid");
    const QString schemaOf = p.made.chopped(w.size());
    const bool indexed = !p.postgres || p.copied >= kExtractionIndexFromRows;
    // On a server the list of hits with their patients (either grid) reads
    // the patient index first; the key index, most of the rest of the run
    // beside the copy, is built when the list first looks a hit up by key.
    // Fewer hits than the run indexes get the patient index when the list
    // of patients first reads them.
    const bool byPatient = p.looked.size() > 2;
    if (indexed && (!p.postgres || !byPatient))
        finish << keyIndex(schemaOf + w, w, key);
    if (indexed && byPatient)
        finish << patientIndex(schemaOf + w, w, p.columns, key, p.postgres && p.copiedAreHits);
    // Without statistics PostgreSQL counts a large list by probing the
    // index once per record (seconds); those of the looked-up columns alone
    // cost a sample, whatever the table's width.
    if (p.postgres && indexed)
        finish << BoundStatement{QStringLiteral("ANALYZE ") + w + QStringLiteral(" (")
                                     + p.looked.join(QStringLiteral(", ")) + u')',
                                 {}};
    // The counts are kept in this transaction, each run's own (none where
    // the name leaves no room for them), so the list of many hits counts
    // none: the run ends at its commit, with no pass over the table after
    // it. On a server the patients are left to the list of patients, which
    // counts them through the patient index once.
    const bool countsKept = !p.kept.isEmpty() && p.copied >= m_countsKeptFromRows;
    const bool patientsLeft = p.postgres && indexed && byPatient;
    if (countsKept)
        finish << (p.copiedAreHits && !patientsLeft ? keptCountsOfAllHits(w, key, p.columns)
                                                    : keptCountsInsert(w, p.counts, p.columns, patientsLeft));
    return finish;
}

void KeepExtractionPatients(DbSession &session, const QString &workTable, int patients)
{
    const QString kept = countsTable(workTable);
    if (!plainName(kept) || !session.hasTable(kept))
        return;
    try {
        session.exec(QStringLiteral("UPDATE ") + kept + QStringLiteral(" SET patients = ? WHERE patients = ?"),
                     {patients, kExtractionPatientsUncounted});
    } catch (const DatabaseError &) {
        // Not kept: the next list counts them again.
    }
}

std::optional<ExtractionCounts> KeptExtractionCounts(DbSession &session, const QString &workTable)
{
    const QString kept = countsTable(workTable);
    if (!plainName(kept) || !session.hasTable(kept))
        return std::nullopt;
    const std::optional<QSqlRecord> row =
        session.firstRow(QStringLiteral("SELECT keyfield, hits, patients FROM ") + kept);
    if (!row)
        return std::nullopt;
    return ExtractionCounts{row->value(0).toString(), row->value(1).toInt(), row->value(2).toInt()};
}

void ForgetExtractionCounts(DbSession &session, const QString &workTable)
{
    const QString kept = countsTable(workTable);
    if (plainName(kept))
        session.exec(QStringLiteral("DROP TABLE IF EXISTS ") + kept);
}

void IndexExtractionHitsByKey(DbSession &session, const QString &workTable, const QString &keyField)
{
    const QString w = workTable.toLower();
    if (!session.isPostgres() || session.transactionDepth() > 0 || !plainName(w) || !session.hasTable(w)
        || !session.hasColumn(w, keyField) || !session.hasColumn(w, kMark))
        return;
    try {
        // Looked for first: a list opened again finds it built.
        if (!session.scalar(QStringLiteral("SELECT to_regclass(?)"), {w + QStringLiteral("_key")}).isNull())
            return;
        // As long as the run's own build would have been: long work.
        LongWorkScope longWork(session);
        session.exec(keyIndex(w, w, session.checkedColumn(w, keyField)).sql);
    } catch (const DatabaseError &) {
    }
}

void IndexExtractionHitsByPatient(DbSession &session, const QString &workTable, const QString &keyField)
{
    const QString w = workTable.toLower();
    if (!session.isPostgres() || session.transactionDepth() > 0 || !plainName(w) || keyField == u"kkid"
        || !session.hasTable(w) || !session.hasColumn(w, QStringLiteral("kkid")) || !session.hasColumn(w, keyField)
        || !session.hasColumn(w, kMark))
        return;
    try {
        // Looked for first: a list opened again finds it built.
        if (!session.scalar(QStringLiteral("SELECT to_regclass(?)"), {w + QStringLiteral("_kkid")}).isNull())
            return;
        LongWorkScope longWork(session);
        session.exec(patientIndex(w, w, session.columns(w), session.checkedColumn(w, keyField)).sql);
    } catch (const DatabaseError &) {
    }
}

void ExtractionRun::testListField(const QString &key, const QString &field, const SearchPattern &pattern,
                                  bool allMustMatch, const std::function<void(qint64 rows)> &rowsRead)
{
    // The field's ids are entries of the list of the same name.
    QHash<int, QString> names;
    QSqlQuery entries = m_session.exec(QStringLiteral("SELECT id, str FROM etc_t WHERE fi = ? ORDER BY id, idno"), {field});
    while (entries.next())
        if (!names.contains(entries.value(0).toInt()))
            names.insert(entries.value(0).toInt(), entries.value(1).toString());
    entries.finish();
    auto namesOf = [&](const QString &ids) {
        QStringList texts;
        const int count = CountCommaItems(ids);
        for (int n = 1; n <= count; ++n)
            texts << names.value(StrToIntSafe(GetCommaItem(ids, n)));
        return texts.join(u',');
    };
    // Only the rows whose mark the field can still change are read: marked
    // rows when every field must match, unmarked ones otherwise.
    QSqlQuery rows = m_session.exec(QStringLiteral("SELECT ") + key + QStringLiteral(", ") + field
                                        + QStringLiteral(" FROM ") + m_workTable + QStringLiteral(" WHERE ") + kMark
                                        + QStringLiteral(" = ? ORDER BY ") + key,
                                    {allMustMatch});
    QVariantList changed;
    qint64 read = 0;
    while (rows.next()) {
        if (++read % 1000 == 0)
            rowsRead(read);
        const bool match = pattern.matches(namesOf(rows.value(1).toString()));
        if (match != allMustMatch)
            changed << rows.value(0);
    }
    rows.finish();
    const QString update = QStringLiteral("UPDATE ") + m_workTable + QStringLiteral(" SET ") + kMark
        + QStringLiteral(" = ? WHERE ") + key + QStringLiteral(" = ?");
    // On a server the changes go a thousand to a round trip.
    read = 0;
    QList<BoundStatement> batch;
    for (const QVariant &id : changed) {
        if (++read % 1000 == 0)
            rowsRead(read);
        if (!m_session.isPostgres()) {
            m_session.exec(update, {!allMustMatch, id});
            continue;
        }
        batch << BoundStatement{update, {!allMustMatch, id}};
        if (batch.size() == 1000) {
            ExecPostgresPipeline(m_session, batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        ExecPostgresPipeline(m_session, batch);
}

void ExtractionRun::dropWorkTable(bool &dropFlag)
{
    if (!dropFlag)
        return;
    serverDrops().wait();
    try {
        // On SQLite the table goes with its file, at once whatever its size.
        if (!ResetWorkDatabase(m_session, m_workTable))
            m_session.runInTransaction([&] {
                ForgetExtractionCounts(m_session, m_workTable);
                m_session.exec(QStringLiteral("DROP TABLE IF EXISTS ") + m_workTable);
            });
        dropFlag = false;
    } catch (const DatabaseError &) {
    }
}

int RunConditionExtraction(DbSession &session, const QString &workTable, const QString &keyField,
                           const SqlCondition &condition, const QString &fields, const QString &table,
                           const QStringList &searchTexts, bool allMustMatch, const WorkStep &step)
{
    QStringList list;
    for (const QString &f : fields.split(u',', Qt::SkipEmptyParts))
        list << f;
    ExtractionRun run(session, workTable);
    return run.run(keyField, condition, list, table, searchTexts, allMustMatch, step);
}

void WaitForWorkTableDrops(const std::function<void()> &waiting)
{
    serverDrops().wait(waiting);
}

void DropWorkTable(DbSession &session, const QString &workTable, bool &dropFlag)
{
    if (!dropFlag || !AD4)
        return;
    try {
        ExtractionRun run(session, workTable);
        // The window closes at once.
        if (dropInBackground(session, run.workTable()))
            dropFlag = false;
        else
            run.dropWorkTable(dropFlag);
    } catch (const DatabaseError &) {
    }
}

} // namespace quenlar
