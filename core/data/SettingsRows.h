#pragma once
// The settings rows: every read and write of the settings table set_t goes
// through this class.
//
// A row is found by its key word (column key): "定義設定" rows, one per
// computer (s = the computer's name), hold that computer's definitions
// (memo1), input widths (memo2), start-up password (s3), mailbox (s1) and
// version (n); the one "sever" row holds the practice's shared settings;
// "印刷設定" rows hold print definitions; "自動更新" and "補助定義" one
// setting each; the "領収番号" row (n) the largest receipt number given
// before the last restore. Column names are our own constants or checked against the
// table's real columns; every value is bound.

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace quenlar {

class DbSession;

namespace settingkey {
inline const QString Definition = QStringLiteral("定義設定");
inline const QString Server = QStringLiteral("sever");
inline const QString PrintSettings = QStringLiteral("印刷設定");
inline const QString AutoUpdate = QStringLiteral("自動更新");
inline const QString AuxDefinition = QStringLiteral("補助定義");
inline const QString ReceiptNumbers = QStringLiteral("領収番号");
} // namespace settingkey

// One print definition row: its key, its name (s1) and its kind word (s).
struct PrintSettingRow {
    int idno = 0;
    QString name;
};

// A print layout as the designer keeps it.
struct PrintLayoutRow {
    int idno = 0;
    QString kind;            // s
    QString title;           // s1
    QString s2;              // the layout's own print settings ("[設定]" 直接印刷)
    QString s3;              // "新規登録" for layouts made in the designer
    bool titleLocked = false;   // chk1
    QString definition;      // memo1
};

// The computer rows of a database a restore writes over, as they were
// before: every column set_t has there (the key first) and each "定義設定"
// row's values in that order.
struct KeptComputerRows {
    struct Row {
        qint64 idno = 0;
        QString name;
        QVariantList values;
    };
    QStringList columns;
    QList<Row> rows;
};

class SettingsRows
{
public:
    // computerName: this computer's "定義設定" row (s); may be empty where
    // only shared rows are used.
    explicit SettingsRows(DbSession &session, const QString &computerName = QString());
    // The run's data module and this computer's name from the start-up record.
    static SettingsRows current();
    // True when the database holds the settings table at all.
    static bool tableExists(DbSession &session);
    // The condition of a computer's own row, for the readers that take one:
    // bind the key word "定義設定" and the computer's name.
    static QString ownRowCondition();

    // ---- this computer's own row ------------------------------------------
    bool hasOwnRow();
    // True when the row exists and its "active" flag (chk) is off.
    bool ownRowStopped();
    int ownIdno();
    // A column of the own row as text (empty without the row or when null).
    QString ownText(const QString &column);
    int ownNumber(const QString &column);
    // Writes one column of the own row in a transaction of its own.
    void setOwnValue(const QString &column, const QVariant &value);
    // Sets the column only while it still holds `expected`; true when it did.
    bool replaceOwnValue(const QString &column, const QVariant &expected, const QVariant &value);

    // ---- the mailbox (s1 of a computer's own row) --------------------------
    // Puts the notice into the mailbox of every other computer.
    void postToOthers(const QString &notice);
    // Empties this computer's mailbox only while it still holds readText.
    bool clearOwnMailboxIf(const QString &readText);

    // ---- rows by key word -------------------------------------------------
    // A column of the first row (by idno) of the key word; empty when none.
    QString firstText(const QString &key, const QString &column);
    // The first row of the key word with the columns given.
    std::optional<QSqlRecord> firstRow(const QString &key, const QStringList &columns);
    // A column of the first row meeting the condition (our own SQL with
    // placeholders, never a value); empty when none.
    QString firstTextWhere(const QString &condition, const QVariantList &values, const QString &column);
    // Sets the columns of the rows with that key word and s; a new row when none has them.
    void upsert(const QString &key, const QString &s, const QStringList &columns, const QVariantList &values);
    // Sets one column of the row of a key word that has one row only
    // ("自動更新", "補助定義"); a new row when there is none. One transaction.
    void upsertKeyed(const QString &key, const QString &column, const QVariant &value);
    // The "定義設定" rows of every computer but the named one (the server's),
    // with the columns given, by position (n1) then idno.
    QList<QSqlRecord> otherComputerRows(const QString &exceptName, const QStringList &columns);
    // Sets the columns of one "定義設定" row by its idno (no transaction of
    // its own: the caller's page save holds one). The rows changed: 0 when
    // the row is gone (deleted on another computer).
    int updateComputerRow(int idno, const QStringList &columns, const QVariantList &values);
    // The definition text (memo1) of the named computer copied to every
    // other computer's row; the number of rows written. One transaction.
    int copyDefinitionsToOthers(const QString &fromName);
    // A computer's "定義設定" row as one installation sees it. A row bearing
    // the installation mark (chk1) belongs to the installation that keeps its
    // key (ownIdno; 0: none kept); an unmarked row, written before rows were
    // marked, is this installation's only where adoptUnmarked says so.
    enum class ComputerRowHolder { None, This, Other };
    ComputerRowHolder computerRowHolder(const QString &computer, qint64 ownIdno, bool adoptUnmarked = false,
                                        qint64 *idno = nullptr);
    // The installation's claim of a computer's "定義設定" row: its own row
    // is switched on again, marked and kept; a name without a row gets a new
    // marked row with the texts given. The row's key; 0 when the name is
    // another installation's, which is never taken. *added: a row was
    // added. One transaction, the table locked.
    qint64 claimComputerRow(const QString &computer, const QString &definitions, const QString &widths,
                            qint64 ownIdno = 0, bool adoptUnmarked = false, bool *added = nullptr);
    // Deletes an installation's computer row: the marked row of that name
    // with the key it kept, or for an installation that kept none (idno 0)
    // the unmarked rows of that name. The number of rows deleted.
    int removeComputerRow(const QString &computer, qint64 idno);
    // The server installation's mark becomes "アンインストール".
    void markServerUninstalled();
    // A column of the first row with that key word and s.
    QString textOf(const QString &key, const QString &s, const QString &column);
    // Sets the column of every row of the key word.
    void setValue(const QString &key, const QString &column, const QVariant &value);
    // Sets the column of the rows of the key word that still hold `expected`.
    bool replaceValue(const QString &key, const QString &column, const QVariant &expected, const QVariant &value);
    // ---- a setting kept as one text, changed line by line -----------------
    // The stored text is read again inside one transaction holding the
    // table's write lock and handed to change; what change returns is
    // written. So a line another computer changed since this one read its
    // copy is kept, and only the caller's own line changes. The text stored
    // comes back; nullopt when there is no row and none is made.
    using TextChange = std::function<QString(const QString &stored)>;
    // The first row with that key word and s; when there is none, a new row
    // with the columns given (makeRow) or nothing.
    std::optional<QString> changeText(const QString &key, const QString &s, const QString &column,
                                      const TextChange &change, bool makeRow = false,
                                      const QStringList &newRowColumns = {}, const QVariantList &newRowValues = {});
    // The first row of a key word ("sever", "補助定義").
    std::optional<QString> changeFirstText(const QString &key, const QString &column, const TextChange &change,
                                           bool makeRow = false);
    // This computer's own row (never made here).
    std::optional<QString> changeOwnText(const QString &column, const TextChange &change);
    // A column of the first row with that key word and s, read inside the
    // caller's transaction under the table's write lock: no other computer
    // rewrites it before that transaction ends.
    QString textForWrite(const QString &key, const QString &s, const QString &column);

    // The first row (by idno) of the key word and name (s1) with the columns given.
    std::optional<QSqlRecord> namedRow(const QString &key, const QString &s1, const QStringList &columns);
    // Sets the columns of the rows with that key word and name (s1); a new
    // row (s empty) when none has that name. One transaction.
    void upsertNamed(const QString &key, const QString &s1, const QStringList &columns, const QVariantList &values);
    // idno and memo1 of the row with that key word, s and s1.
    std::optional<std::pair<int, QString>> idnoAndMemo(const QString &key, const QString &s, const QString &s1);
    // True when a row with that key word and s exists.
    bool hasRow(const QString &key, const QString &s);
    // A new row with that key word, s and the columns given, unless a row
    // with that key word and s exists; true when it made one.
    bool insertIfMissing(const QString &key, const QString &s, const QStringList &columns, const QVariantList &values);
    // Sets the columns of the rows with that key word, s and s2; a new row
    // when none has them. One transaction.
    void upsertBySecond(const QString &key, const QString &s, const QString &s2, const QStringList &columns,
                        const QVariantList &values);
    // Deletes the rows with that key word and s; the number deleted.
    int removeRows(const QString &key, const QString &s);

    // This computer takes the template row of a new database ("定義設定"
    // with an empty s) with its definitions and input widths. The database's
    // own computer (local or server) marks its row as an installation's
    // (chk1), an existing row of its name included, so no client takes it.
    void claimDefinitionTemplate(const QString &definitions, const QString &widths);
    // A new own row with the definitions and input widths of the template row.
    void addOwnRowFromTemplate(int templateIdno);

    // ---- the computer rows a restore keeps ---------------------------------
    // A computer finds its own row by its name at every start; a backup made
    // on another installation (a local practice's, restored onto a server)
    // holds other names, so each computer's live row replaces the backup's
    // row of that name. The backup's rows of computers the live database
    // lacks stay: a server set up afresh and restored from its backup gets
    // its clients' rows back.
    //
    // Inside a restore's transaction on PostgreSQL: set_t locked, so no
    // computer changes its row between the read and the restore's end.
    void lockForRestore();
    KeptComputerRows computerRowsToKeep();
    // Once the table holds the backup's rows. A kept row keeps its key
    // unless a restored row other than a computer row holds it (the
    // backup's keys stay where its rows name them); a computer row that
    // only the backup has gives way to a kept row's key. A row that has to
    // move goes on after the largest key, and after keysGiven (how far the
    // live table's numbering had gone).
    void putBackComputerRows(const KeptComputerRows &kept, qint64 keysGiven);

    // ---- how far the receipt numbers went ----------------------------------
    // Receipt numbers go on after the largest on a treatment. A restore
    // brings back older treatments but not the receipts printed since, so
    // the largest number given before it stays in the "領収番号" row.
    // That number (0 without the row); the next receipt number comes after it.
    qint64 receiptNumberMark();
    // The largest receipt number given so far: the mark or the largest on a
    // treatment. Read by a restore before it writes.
    qint64 receiptNumbersGiven();
    // Once the table holds the backup's rows: the mark raised to `given`
    // (the live database's receiptNumbersGiven) unless it is there already.
    // A new row goes on after the largest key and after keysGiven.
    void keepReceiptNumbersGiven(qint64 given, qint64 keysGiven);

    // ---- print settings ---------------------------------------------------
    // The common templates (the "共通" print settings row).
    QString commonPrintSettings();
    // The print definitions of a kind word, in idno order.
    QList<PrintSettingRow> printSettings(const QString &kind);
    // The definition text (memo1) of a print settings row by its key.
    QString printSettingText(int idno);
    // Stores a print definition handed over in a file: a newer date replaces
    // the stored one, a definition not yet stored is added.
    void storePrintDefinition(const QString &name, int date, const QString &definition);

    // ---- the designer's layouts and the sender rows ----------------------
    std::optional<PrintLayoutRow> printLayout(int idno);
    // True when another layout (idno other than exceptIdno) of the kind has the title.
    bool printTitleTaken(const QString &kind, const QString &title, int exceptIdno);
    // A new layout made in the designer (s3 "新規登録"); its key from the
    // insert itself. The title is checked again inside the inserting
    // transaction under the table's write lock, so two computers cannot both
    // store one title: 0 when another layout of the kind has it.
    int addPrintLayout(const QString &kind, const QString &title, int date, const QString &definition);
    // The rows changed: 0 when the layout is gone (deleted on another
    // computer), kLayoutTitleTaken when another layout of its kind has the
    // title now; checked inside the writing transaction.
    int updatePrintLayout(int idno, const QString &title, int date, const QString &definition);
    static constexpr int kLayoutTitleTaken = -1;
    void setPrintLayoutSettings(int idno, const QString &s2);
    void deletePrintLayout(int idno);
    // The "差出設定" rows (name = s), in idno order.
    QList<PrintSettingRow> senders();
    // name (s), memo1 and chk1 of a sender row.
    std::optional<QSqlRecord> senderRow(int idno);
    int addSender(const QString &name, const QString &memo);
    // The rows changed: 0 when the sender is gone (deleted on another computer).
    int updateSender(int idno, const QString &name, const QString &memo);

private:
    QString column(const QString &name);
    // Sets the columns of the rows found by the identity columns (our own
    // constants, never values); a new row with the identity when none. One
    // transaction.
    void upsertWhere(const QStringList &identity, const QVariantList &identityValues, const QStringList &columns,
                     const QVariantList &values);
    QVariant ownValue(const QString &column);
    std::optional<QString> changeTextWhere(const QStringList &identity, const QVariantList &identityValues,
                                           const QString &column, const TextChange &change, bool makeRow,
                                           const QStringList &newRowColumns, const QVariantList &newRowValues);

    DbSession &m_session;
    QString m_computer;
};

} // namespace quenlar
