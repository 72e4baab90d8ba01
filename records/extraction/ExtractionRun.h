#pragma once
// The extraction run: copies the candidate rows of a record table into this
// computer's extraction work table, marks them (TyusyutuChk), tests the
// search texts on them and counts the rows that stay marked. The detailed
// extraction calls it; the result list reads the marks afterwards.
//
// The work table is made with DROP TABLE IF EXISTS + CREATE TABLE … AS, so
// a table left behind by a crashed run never blocks the next one. The whole
// run (copy and every change of a mark) is one transaction. On SQLite the
// table lies in a file of its own (WorkDatabase.h). Search texts are
// bound as LIKE patterns with an escape character; only clist fields, whose
// values are ids, are compared row by row on the texts of their entries.

#include "platform/WorkSteps.h"
#include "platform/db/DbSession.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class QSqlQuery;

namespace quenlar {

struct BoundStatement;

// A WHERE condition of our own code with placeholders, and its values.
struct SqlCondition {
    QString sql;
    QVariantList values;
    bool isEmpty() const { return sql.isEmpty(); }
};

// A search text: "*abc*" contains, "*abc" ends with, "abc*" starts with,
// "abc" equals.
struct SearchPattern {
    enum class Kind { Contains, EndsWith, StartsWith, Equals };
    Kind kind = Kind::Equals;
    QString text;

    static SearchPattern parse(const QString &searchText);
    // The LIKE pattern with "\" escaping "%", "_" and itself.
    QString likePattern() const;
    // The test on a value; an empty value never matches.
    bool matches(const QString &value) const;
};

// Hits from which a run on a server indexes its work table and gathers its
// statistics for the result list. Fewer get their patient index when the
// list of patients first reads them, and the one-grid list reads them whole
// (tens of thousands of hits: the index as long as the copy, the one grid's
// first screen a tenth of a second or two without it).
constexpr qint64 kExtractionIndexFromRows = 100000;
// Copied rows from which a run keeps its counts for the result list: the
// list's own count of fewer is not heard, while counting the patients of
// tens of thousands of hits would add a sixth to the run.
constexpr qint64 kExtractionCountsKeptFromRows = 100000;

class ExtractionRun
{
public:
    // workTable: this computer's work table; refused (DatabaseError) when it
    // is no plain name or names a lasting table. countsKeptFromRows: the
    // copied rows from which the counts are kept (tests keep them always).
    ExtractionRun(DbSession &session, const QString &workTable,
                  qint64 countsKeptFromRows = kExtractionCountsKeptFromRows);

    // Copies the rows of table meeting the condition and marks them. Each
    // searched field is then tested with its search text: with allMustMatch
    // a row stays marked only when every field matches; without it a row is
    // marked when it meets the condition or any field matches (every row of
    // the table is a candidate then). The number of marked rows; database
    // errors throw (after the rollback). step hears of every statement
    // while the engine works: during the copy the rows copied so far (total
    // 0: not known yet; counted on SQLite), then the share done of the
    // passes over the copied rows that follow (on a server as far as the
    // server says its index build or analyze has come), all of them before
    // the commit. A cancel from step stops the engine and rolls the whole
    // run back. A drop of the table still running in the background is
    // waited for first, heard as 0 of 0.
    int run(const QString &keyField, const SqlCondition &condition, const QStringList &fields, const QString &table,
            const QStringList &searchTexts, bool allMustMatch, const WorkStep &step = {});

    // Drops the work table when dropFlag is set and clears the flag; an error
    // is swallowed and leaves the flag set. Waits for a drop in the
    // background first.
    void dropWorkTable(bool &dropFlag);

    const QString &workTable() const { return m_workTable; }

private:
    struct Plan;
    // The passes over the copied rows after the copy, and how many are done.
    struct Passes {
        Plan &plan;
        int done = 0;
        int total = 0;
        void next() { ++done; }
        // Reports rows of the pass under way as done.
        void report(qint64 rows) const;
    };

    QString matchOf(Plan &p, const QString &field, const SearchPattern &pattern);
    BoundStatement copySelect(Plan &p, bool markAdded, bool counted);
    QList<BoundStatement> dropsBeforeCopy(Plan &p);
    void copyOnServer(Plan &p);
    void copyOnSqlite(Plan &p);
    void markAndFinish(Plan &p);
    QSqlQuery execPass(Passes &passes, const BoundStatement &statement);
    void execOnServer(Passes &passes, const BoundStatement &statement);
    QList<BoundStatement> finishingStatements(Plan &p);
    void testListField(const QString &key, const QString &field, const SearchPattern &pattern, bool allMustMatch,
                       const std::function<void(qint64 rows)> &rowsRead);

    DbSession &m_session;
    QString m_workTable;
    qint64 m_countsKeptFromRows;
};

// A run's counts, kept beside a large work table so the result list opens
// without counting a long list of hits again: the marked rows, and the
// patients that have one (0 for rows without a patient). Whatever else
// changes the marks or remakes the table forgets them, and the list counts.
// A run of many hits on a server leaves the patients to the list of
// patients (kExtractionPatientsUncounted), which keeps its count.
constexpr int kExtractionPatientsUncounted = -1;
struct ExtractionCounts {
    QString keyField; // the key of the marked rows
    int hits = 0;
    int patients = 0;
};
// The counts kept for the work table; none when they were never kept or
// were forgotten.
std::optional<ExtractionCounts> KeptExtractionCounts(DbSession &session, const QString &workTable);
// The patients the list counted, kept where the run left them uncounted.
void KeepExtractionPatients(DbSession &session, const QString &workTable, int patients);
void ForgetExtractionCounts(DbSession &session, const QString &workTable);

// Builds the work table's index of hits by key (key and mark) where a run
// on a server left it to the list's first need; nothing where it is there,
// inside a transaction, or on SQLite, whose run builds it. A failure is
// swallowed: the list reads its hits without it.
void IndexExtractionHitsByKey(DbSession &session, const QString &workTable, const QString &keyField);

// Builds the work table's patient index (patient and mark, then date, time
// and key) where a run on a server of fewer hits than it indexes left it to
// the list of patients with hits; nothing where it is there, where the hits
// are patients or have none, inside a transaction, or on SQLite. A failure
// is swallowed: the list reads its hits without it.
void IndexExtractionHitsByPatient(DbSession &session, const QString &workTable, const QString &keyField);

// The run on a window's session and this computer's work table. fields:
// comma list of the searched fields.
int RunConditionExtraction(DbSession &session, const QString &workTable, const QString &keyField,
                           const SqlCondition &condition, const QString &fields, const QString &table,
                           const QStringList &searchTexts, bool allMustMatch, const WorkStep &step = {});
// On a server the drop runs in the background, on a connection of its own;
// nothing once the data module is gone.
void DropWorkTable(DbSession &session, const QString &workTable, bool &dropFlag);
// Waits for such a drop to end, calling waiting every 50 ms (which may
// throw); what makes the work table again calls it first.
void WaitForWorkTableDrops(const std::function<void()> &waiting = {});

} // namespace quenlar
