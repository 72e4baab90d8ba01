// The extraction run over this computer's work table.

#include "records/extraction/ExtractionRun.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/SelectionLists.h"
#include "core/helpers/ParamText.h"
#include "records/extraction/PhoneSearch.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/NativeConnection.h"
#include "platform/db/Schema.h"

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
// Copied rows from which the result list's count needs a vacuumed table.
constexpr qint64 kVacuumFromRows = kExtractionCountsKeptFromRows;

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
// columns are given.
BoundStatement keptCountsInsert(const QString &w, const ExtractionCounts &counts, const QStringList &columns)
{
    // Counted as the list counts them: patients still there with a hit.
    QString patients = QStringLiteral("?");
    QVariantList values{counts.keyField, counts.hits};
    if (counts.keyField == u"kkid") {
        values << counts.hits;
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

int ExtractionRun::run(const QString &keyField, const SqlCondition &condition, const QStringList &fields,
                       const QString &table, const QStringList &searchTexts, bool allMustMatch,
                       const WorkStep &outerStep)
{
    // An extraction over a large practice runs as long as it needs: the
    // client waits while the server is heard from, and the server's limit
    // is lifted inside the run's transaction alone (SET LOCAL: no round
    // trips to put it back).
    LongWorkScope longWork(m_session, LongWorkScope::ServerTimeout::SetByTheWork);
    const QString source = m_session.checkedTable(table);
    const QString key = m_session.checkedColumn(source, keyField);
    QStringList searched;
    for (const QString &field : fields)
        searched << m_session.checkedColumn(source, QString(field).remove(u' '));
    // Which searched fields are text columns: by the schema, else by the
    // types the table really has (read once, only then).
    const TableDef *definition = schema::findTable(source);
    std::optional<QSqlRecord> realColumns;
    auto matchOf = [&](const QString &field, const SearchPattern &pattern) {
        if (definition && definition->hasColumn(field))
            return searchedMatch(field, definition->kindOf(field) == ColumnKind::Text, pattern);
        if (!realColumns)
            realColumns = m_session.database().record(source);
        const QSqlField column = realColumns->field(field);
        return searchedMatch(field, column.isValid() && column.metaType().id() == QMetaType::QString, pattern);
    };
    // The work table and the copy name the same columns, in one order; read
    // before the work table is dropped, which makes the session forget them.
    const QStringList columns = m_session.columns(source);
    const QString w = m_workTable;
    const bool postgres = m_session.isPostgres();
    // Without all-must-match, a row that misses the condition may still match
    // a search text: every row is copied and the condition only marks.
    const bool copyAll = !allMustMatch && !searched.isEmpty();
    bool listField = false;
    for (const QString &field : searched)
        listField = listField || field.contains(QStringLiteral("clist"));
    // Every copied row is a hit unless a search text still decides the mark.
    const bool copiedAreHits = !copyAll && !listField;

    CaseSensitiveLike caseGuard(m_session);
    // A cancel goes through the transaction as an error, so it rolls back.
    bool cancelled = false;
    const WorkStep report = !outerStep ? WorkStep() : [&](qint64 done, qint64 total) {
        try {
            outerStep(done, total);
        } catch (const WorkCancelled &) {
            cancelled = true;
            throw DatabaseError(QStringLiteral("抽出を中止しました"));
        }
    };
    const WorkStep &step = report;
    const QString kept = countsTable(w);
    qint64 copied = 0;
    ExtractionCounts counts;
    counts.keyField = key;
    QStringList looked;
    try {
        m_session.runInTransaction([&] {
            // The copy sets the mark as it copies: one pass over the rows, not a
            // copy followed by an UPDATE of every copied row. Without all-must-
            // match every row is copied and the condition decides the mark.
            // Where the mark is one value for every copied row, a server copies
            // the rows as they are stored and the mark becomes a column added
            // with that value, kept once for the table instead of in each row:
            // a row written anew for its mark costs the server a pass over all
            // its columns, as much again as the copy for a few hundred hits.
            const bool markAdded = postgres && !(copyAll && !condition.isEmpty())
                && columns.contains(kMark, Qt::CaseInsensitive);
            QStringList selected;
            QVariantList selectValues;
            for (const QString &column : columns) {
                if (column.compare(kMark, Qt::CaseInsensitive) != 0 || markAdded) {
                    selected << column;
                    continue;
                }
                if (copyAll && !condition.isEmpty()) {
                    selected << QStringLiteral("CASE WHEN ") + condition.sql + QStringLiteral(" THEN true ELSE false END");
                    selectValues += condition.values;
                } else {
                    selected << (copyAll ? QStringLiteral("false") : QStringLiteral("true"));
                }
                selected.last() += QStringLiteral(" AS ") + column;
            }
            // When every field must match, the text fields' patterns join the
            // condition of the copy: only the hits are copied and marked, instead
            // of copying the candidates and unmarking most of them again.
            QStringList where;
            QVariantList whereValues;
            if (!copyAll && !condition.isEmpty()) {
                where << u'(' + condition.sql + u')';
                whereValues = condition.values;
            }
            if (allMustMatch) {
                for (int i = 0; i < searched.size(); ++i) {
                    if (searched.at(i).contains(QStringLiteral("clist")))
                        continue;
                    const SearchPattern pattern = searchedPattern(searched.at(i), searchTexts.value(i));
                    where << u'(' + matchOf(searched.at(i), pattern) + u')';
                    whereValues << pattern.likePattern();
                }
            }
            const QString select = QStringLiteral(" SELECT ") + selected.join(u',') + QStringLiteral(" FROM ") + source
                + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
            qint64 done = 0;
            const qint64 total = searched.size() + 2;
            // The kept counts go with the table they count: forgotten with it
            // here, and written again in this transaction once they are known.
            QList<BoundStatement> drops;
            if (!kept.isEmpty())
                drops << keptCountsEmptied(kept);
            drops << BoundStatement{QStringLiteral("DROP TABLE IF EXISTS ") + w, {}};
            if (postgres) {
                // The settings, the drops and the copy are sent together: one
                // wait for all. The limit is lifted inside the run's
                // transaction alone (SET LOCAL: no round trip to put it back).
                // The work table's narrow indexes are built faster by one
                // process than by workers started for them, and the list's
                // plans need no more of its statistics than the table's size
                // and whether a column's values are each their own, which the
                // smallest sample (300 rows) tells. One CREATE TABLE … AS: the
                // server may read the table with parallel workers, which it
                // never does for an INSERT … SELECT. The operator is heard and
                // may give up while the server works.
                ReportStep(step, done, total);
                // The kept counts' table, made once, is no news to the operator.
                QList<BoundStatement> first{{QStringLiteral("SET LOCAL statement_timeout = 0"), {}},
                                            {QStringLiteral("SET LOCAL max_parallel_maintenance_workers = 0"), {}},
                                            {QStringLiteral("SET LOCAL default_statistics_target = 1"), {}},
                                            {QStringLiteral("SET LOCAL client_min_messages = warning"), {}}};
                first << drops
                      << BoundStatement{QStringLiteral("CREATE TABLE ") + w + QStringLiteral(" AS") + select,
                                        selectValues + whereValues};
                const qsizetype copy = first.size() - 1;
                if (markAdded)
                    first << BoundStatement{QStringLiteral("ALTER TABLE ") + w + QStringLiteral(" DROP COLUMN ") + kMark
                                                + QStringLiteral(", ADD COLUMN ") + kMark + QStringLiteral(" BOOLEAN DEFAULT ")
                                                + (copyAll ? QStringLiteral("false") : QStringLiteral("true")),
                                            {}}
                          << BoundStatement{QStringLiteral("ALTER TABLE ") + w + QStringLiteral(" ALTER COLUMN ") + kMark
                                                + QStringLiteral(" DROP DEFAULT"),
                                            {}};
                copied = ExecPostgresPipeline(m_session, first, [&] { ReportStep(step, done, total); }).at(copy);
                m_session.forgetColumns(kept);
                m_session.forgetColumns(w);
                ReportStep(step, ++done, total);
            } else {
                for (const BoundStatement &drop : std::as_const(drops))
                    m_session.exec(drop.sql);
                m_session.exec(QStringLiteral("CREATE TABLE ") + w + QStringLiteral(" AS SELECT ") + columns.join(u',')
                               + QStringLiteral(" FROM ") + source + QStringLiteral(" WHERE 1 = 0"));
                // One statement, so the engine reads the rows by the index the
                // condition suits (a date range: a year of the practice, not all
                // twenty); the operator is heard and may give up as it goes.
                const QString insert = QStringLiteral("INSERT INTO ") + w + select;
                ReportStep(step, done, total);
                RunSqliteWatched(
                    m_session,
                    [&] { copied = m_session.exec(insert, selectValues + whereValues).numRowsAffected(); },
                    !step ? std::function<void()>() : [&] { ReportStep(step, done, total); });
                ReportStep(step, ++done, total);
            }
            const QString setMark =
                QStringLiteral("UPDATE ") + w + QStringLiteral(" SET ") + kMark + QStringLiteral(" = ?");
            for (int i = 0; i < searched.size(); ++i) {
                ReportStep(step, ++done, total);
                const QString &field = searched.at(i);
                const SearchPattern pattern = searchedPattern(field, searchTexts.value(i));
                if (field.contains(QStringLiteral("clist"))) {
                    testListField(key, field, pattern, allMustMatch);
                    continue;
                }
                if (allMustMatch)
                    continue; // already in the copy's condition
                m_session.exec(setMark + QStringLiteral(" WHERE ") + matchOf(field, pattern), {true, pattern.likePattern()});
            }
            // Every copied row is a hit unless a search text decided the mark.
            counts.hits = copiedAreHits ? int(copied)
                                        : m_session
                                              .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + w
                                                          + QStringLiteral(" WHERE ") + kMark + QStringLiteral(" = ?"),
                                                      {true})
                                              .toInt();
            // The result list looks hits up by key (and a patient's hits by
            // kkid), the mark read from the index, while reading its first
            // block in order instead of reading every hit first. Built once
            // the rows are in: one sort each instead of an insert per row.
            // On a server a few hundred hits are read whole by any plan of the
            // list (hashed, then each looked up by its key): their indexes and
            // statistics would cost the run more than they save the list.
            QList<BoundStatement> finish;
            looked = {key, kMark};
            if (key != u"kkid" && columns.contains(QStringLiteral("kkid")))
                looked << QStringLiteral("kkid");
            const bool indexed = !postgres || copied >= kExtractionIndexFromRows;
            if (indexed) {
                finish << BoundStatement{QStringLiteral("CREATE INDEX ") + w + QStringLiteral("_key ON ") + w
                                             + QStringLiteral(" (") + key + QStringLiteral(", ") + kMark + u')',
                                         {}};
                if (looked.size() > 2) {
                    // A patient's hits by date, time and key as well: the one-grid
                    // list learns its first screen's keys from this index alone,
                    // not from the scattered records.
                    QStringList byPatient{QStringLiteral("kkid"), kMark};
                    for (const QString &column : {QStringLiteral("timeline"), QStringLiteral("gikoku1")})
                        if (columns.contains(column))
                            byPatient << column;
                    byPatient << key;
                    finish << BoundStatement{QStringLiteral("CREATE INDEX ") + w + QStringLiteral("_kkid ON ") + w
                                                 + QStringLiteral(" (") + byPatient.join(QStringLiteral(", ")) + u')',
                                             {}};
                }
            }
            // Without statistics PostgreSQL counts a large list by probing the
            // index once per record (seconds); those of the looked-up columns
            // alone cost a sample, whatever the table's width. A table large
            // enough for a vacuum gets them from the vacuum, after the run.
            const bool vacuumAfter = postgres && copied >= kVacuumFromRows;
            if (postgres && indexed && !vacuumAfter)
                finish << BoundStatement{QStringLiteral("ANALYZE ") + w + QStringLiteral(" (")
                                             + looked.join(QStringLiteral(", ")) + u')',
                                         {}};
            // The counts are kept in this transaction, each run's own (none
            // where the name leaves no room for them). A table to be vacuumed
            // is counted after the vacuum, from its index.
            const bool countsKept = !kept.isEmpty() && copied >= m_countsKeptFromRows;
            if (countsKept && !vacuumAfter)
                finish << (copiedAreHits ? keptCountsOfAllHits(w, key, columns) : keptCountsInsert(w, counts, columns));
            if (postgres)
                ExecPostgresPipeline(m_session, finish);
            else
                for (const BoundStatement &statement : std::as_const(finish))
                    m_session.exec(statement.sql, statement.values);
            m_session.forgetColumns(kept);
            ReportStep(step, total, total);
        });
    } catch (const DatabaseError &) {
        if (cancelled)
            throw WorkCancelled();
        throw;
    }
    if (!postgres || copied < kVacuumFromRows)
        return counts.hits;
    // A large list is counted from the index alone once a vacuum (outside
    // the transaction) has marked the fresh table's pages visible: else the
    // list reads the whole table at every count. A pass over the table, worth
    // it only where such a read would be heard.
    {
        LongWorkScope longWork(m_session);
        m_session.exec(QStringLiteral("VACUUM (ANALYZE) ") + w + QStringLiteral(" (") + looked.join(QStringLiteral(", "))
                       + u')');
    }
    // Written after the vacuum, whose count of the patients reads the index
    // alone; should this fail, the list counts for itself.
    if (kept.isEmpty() || copied < m_countsKeptFromRows)
        return counts.hits;
    try {
        m_session.runInTransaction([&] { ExecPostgresPipeline(m_session, {keptCountsInsert(w, counts, columns)}); });
    } catch (const DatabaseError &) {
    }
    m_session.forgetColumns(kept);
    return counts.hits;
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

void ExtractionRun::testListField(const QString &key, const QString &field, const SearchPattern &pattern,
                                  bool allMustMatch)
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
    while (rows.next()) {
        const bool match = pattern.matches(namesOf(rows.value(1).toString()));
        if (match != allMustMatch)
            changed << rows.value(0);
    }
    rows.finish();
    const QString update = QStringLiteral("UPDATE ") + m_workTable + QStringLiteral(" SET ") + kMark
        + QStringLiteral(" = ? WHERE ") + key + QStringLiteral(" = ?");
    for (const QVariant &id : changed)
        m_session.exec(update, {!allMustMatch, id});
}

void ExtractionRun::dropWorkTable(bool &dropFlag)
{
    if (!dropFlag)
        return;
    try {
        m_session.runInTransaction([&] {
            ForgetExtractionCounts(m_session, m_workTable);
            m_session.exec(QStringLiteral("DROP TABLE IF EXISTS ") + m_workTable);
        });
        dropFlag = false;
    } catch (const DatabaseError &) {
    }
}

int RunConditionExtraction(const QString &keyField, const SqlCondition &condition, const QString &fields,
                           const QString &table, const QStringList &searchTexts, bool allMustMatch,
                           const WorkStep &step)
{
    QStringList list;
    for (const QString &f : fields.split(u',', Qt::SkipEmptyParts))
        list << f;
    ExtractionRun run(AD4->session(), kihon.extractionWorkTable);
    return run.run(keyField, condition, list, table, searchTexts, allMustMatch, step);
}

void DropWorkTable(bool &dropFlag)
{
    if (!dropFlag || !AD4)
        return;
    try {
        ExtractionRun run(AD4->session(), kihon.extractionWorkTable);
        run.dropWorkTable(dropFlag);
    } catch (const DatabaseError &) {
    }
}

} // namespace quenlar
