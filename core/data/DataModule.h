#pragma once
// The data module: the one database session of the run and the SQL and
// settings services every window uses.
//
// Statements take placeholders ("?" or ":name") and a list of values; SQL
// text is never built from a value. Table and field names passed as
// arguments are checked against the table's real columns. Read helpers
// throw quenlar::DatabaseError on an SQL error (a missing table or field
// included); writes of several statements run in one transaction and throw
// "ロールバックしました:" + the engine's message after rolling back.

#include "core/data/BackgroundPoll.h"
#include "core/data/FormRequests.h"
#include "core/speech/VoiceQueue.h"
#include "platform/db/DbSession.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

namespace quenlar {

// The fiscal-year lock in force (client mode, lock on, a start date set):
// dates from..to stay open. An inactive lock opens every date.
struct FiscalYearLock {
    int from = 0;
    int to = 0;
    bool active() const { return from > 100; }
    bool allows(int date) const { return !active() || (from <= date && date <= to); }
    // What the operator is told when a date lies outside the open year.
    QString refusal() const;
};

// Runs one UPDATE or DELETE made for an operator's command and returns the
// rows it changed: 0 when the row it meant is gone (deleted on another
// computer), which the caller must not report as done. Throws
// DatabaseError as the session does.
int changedRows(quenlar::DbSession &session, const QString &sql, const QVariantList &values = {});

// The writes of one command, all or nothing: every UPDATE or DELETE run
// through mustChange must change a row, or the whole work goes back.
class AllOrNothing
{
public:
    explicit AllOrNothing(quenlar::DbSession &session) : m_session(session) {}
    // changedRows; a statement that changes no row ends the work.
    int mustChange(const QString &sql, const QVariantList &values = {});
    // Runs work in one transaction (the outermost): Stored, or NothingStored
    // with everything rolled back when a row was gone. Other errors throw
    // as runInTransaction throws them.
    WriteAnswer run(const std::function<void()> &work);

private:
    quenlar::DbSession &m_session;
    bool m_gone = false;
};

// What a postal lookup came to.
enum class PostalLookup { Found, NoHit, NoDictionary };

class TAD4
{
public:
    TAD4();
    ~TAD4();
    TAD4(const TAD4 &) = delete;
    TAD4 &operator=(const TAD4 &) = delete;

    quenlar::DbSession &session() { return *m_session; }

    // Announcements: the latest text of a burst is spoken once, 50 ms after
    // the burst began.
    void Voice(const QString &text) { m_voice->Voice(text); }
    quenlar::VoiceQueue &voiceQueue() { return *m_voice; }
    // Opens a window by its kind word with a parameter text (the dispatcher,
    // through FormRequests.h).
    void EtcFormOpen(const QString &kind, const QString &parameterText);
    // Loads field definitions from a SET_T row (see FieldDefinitions.h).
    bool TeigiDataSet(const QString &blocks, const QString &condition, const QString &column,
                      const QVariantList &values = {});
    // Shows a long memo by this computer's memo display mode (the memo viewer, through FormRequests.h).
    void setumeimemoopen(const QString &text, const QString &caption);

    // Where Connect goes, and the mode (0 local, 1 server, 2 client); set
    // from the start-up record at start.
    void setConnectionParams(const quenlar::DbParams &params) { m_params = params; }
    const quenlar::DbParams &connectionParams() const { return m_params; }
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    // The program folder (word lists, the postal-code dictionary);
    // GetProgramFolder() when not set.
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    QString programFolder() const;

    // Opens the session, or keeps it when it is open to the same database
    // and answers SELECT 1; never throws. The connected flag is false while
    // connecting and after a failure; no message is shown.
    bool Connect();
    bool connected() const { return m_session->connected(); }

    // The reads of the polling timers, off the GUI thread.
    quenlar::BackgroundPoll &polls() { return *m_polls; }
    // Reads this computer's mailbox (its row's s1) through polls(); done
    // gets the text as the outcome's value.
    void readOwnMailbox(QObject *context, const QString &computer, quenlar::BackgroundPoll::Done done);
    // A window found the connection gone: the connected flags drop, and
    // true comes back for the first notice of this loss only, so that
    // "切断されました。" is said once whichever window notices. A successful
    // Connect() ends the loss.
    bool noteConnectionLost();
    // Called when a Connect() ends a loss: the connection is back.
    void setReconnectedHandler(std::function<void()> handler) { m_reconnected = std::move(handler); }

    // The largest value of a field (0 for an empty table).
    int SQLidSyutoku(const QString &table, const QString &field);
    // The largest value of a field among the rows meeting the condition (SQL
    // of our own code with placeholders; the WHERE is left out when empty);
    // 0 when null or no row.
    int SQLidSyutoku2(const QString &table, const QString &field, const QString &condition,
                      const QVariantList &values = {});
    // The first row's field as text (empty when null or no row).
    QString SQLStrSyutoku2(const QString &statement, const QString &field, const QVariantList &values = {});
    // The first row's field as an integer (0 when null or no row).
    int SQLNumSyutoku2(const QString &statement, const QString &field, const QVariantList &values = {});
    // The first row's field as a flag (false when null or no row).
    bool SQLchkSyutoku(const QString &statement, const QString &field, const QVariantList &values = {});
    // outputs[n-1] := the n-th column of the first row (by position) as
    // text, for n = 1 to the number of items of fieldList; the outputs stay
    // as they were when there is no row.
    void Paramdatsyutoku(const QString &statement, const QString &fieldList, QStringList &outputs,
                         const QVariantList &values = {});
    // Runs every line of the text as one statement, all in one transaction.
    bool SQLExec(const QString &text);
    // Runs the statements in one transaction.
    bool SQLExec(const QList<quenlar::SqlStatement> &statements);
    // One statement without a transaction of its own.
    void NonComitSQLExec(const QString &statement, const QVariantList &values = {});
    // The number of rows the statement gives (counted by COUNT(*)).
    int SQLCOUNT(const QString &statement, const QVariantList &values = {});
    // True when the statement gives at least one row.
    bool SQLDataChk(const QString &statement, const QVariantList &values = {});
    // One statement with named parameters (comma list of names, ":" optional)
    // and their values, in one transaction. Memos are written this way.
    bool ParamdataSave(const QString &statement, const QString &paramNames, const QVariantList &values);
    // IDNO and MEMO1 of the SET_T row with that KEY, S and S1; the outputs
    // stay as they were when there is no row.
    void Setjyohosyutoku(const QString &key, const QString &s, const QString &s1, int &idno, QString &memo1);

    // Postal lookup in the dictionary of program folder + "/youbindic".
    // postcode: digits without a hyphen. address: "123-4567,東京都…".
    // NoHit says "該当がありませんでした。"; NoDictionary (none, or one
    // without districts) says nothing, the caller tells it.
    PostalLookup YoubinjyusyoSyutoku(const QString &postcode, QString &address);

    // Opens the word list program folder + "/" + name + ".txt" (found without
    // regard to letter case, created empty when missing) with the editor and
    // waits. False when the name is no plain file name or nothing started.
    bool Tangohensyu(const QString &listName);

    // Loads the fiscal-year lock and the time settings from the 'sever' row.
    void nendojikokuset();
    // False (and a message) when the lock applies and the date lies outside
    // the locked year; the lock applies only in client mode.
    bool nendojikokuchk(int date, bool skip);
    FiscalYearLock fiscalYearLock() const;

    // The input width of a field at the current enlargement level (60 when
    // the width text has none).
    int controlwidthsyutoku(const QString &field, const QString &widthText) const;

    // Table services (no caller in the program yet). Table and field names
    // are checked against the real tables; values are bound.
    // True when no row of the table has that value in the field.
    bool idnoChk(const QString &table, const QString &field, const QVariant &value);
    // Adds the field when the table lacks it. The type must be one plain SQL
    // type word (INTEGER, SMALLINT, BIGINT, REAL, TEXT, BOOLEAN, VARCHAR(n)),
    // as it goes into the statement's text.
    void FieldAddSetCon(const QString &table, const QString &field, const QString &type);
    // The table's field names in order, as a comma list (empty when no such table).
    QString fieldlist(const QString &table);
    bool fieldchk(const QString &table, const QString &field);
    // The type name of a field ("Integer", "String", "Memo", "Boolean",
    // "AutoInc" …); empty for an unknown field or any other type.
    QString fieldtype(const QString &table, const QString &field);
    // The engine's check of one table (SQLite integrity check, PostgreSQL a
    // full read); true when it ran.
    bool TableVerify(const QString &table);
    // The engine's repair of one table (its indexes rebuilt); true when it ran.
    bool TableRepair(const QString &table);
    // Runs the statements in one transaction. They come as a list, not as a
    // comma list, so a comma inside a statement never cuts it.
    bool AllsqlSave(const QStringList &statements);
    // Extracts an archive (CAB and the other formats libarchive reads) into
    // the folder without writing outside it.
    bool CAbExtra(const QString &archiveFile, const QString &targetFolder);

    // The key of the width lists for a field name.
    static QString widthKeyOfField(const QString &field);
    // The prefecture name of kenno (1 to 47), empty outside.
    static QString prefectureName(int kenno);

private:
    void migrateLocalDatabase();
    static QVariant fieldValue(const QSqlRecord &record, const QString &field);

    std::unique_ptr<quenlar::DbSession> m_session;
    std::unique_ptr<quenlar::VoiceQueue> m_voice;
    std::unique_ptr<quenlar::BackgroundPoll> m_polls;
    bool m_lossNoted = false;
    std::function<void()> m_reconnected;
    quenlar::DbParams m_params;
    int m_mode = 0;
    QString m_programFolder;
    bool m_indexesChecked = false;
};

// The data module of the run (created at start).
extern TAD4 *AD4;

} // namespace quenlar
