#pragma once
// What the main window does besides showing itself: the activation's
// checks and login, the login users, the definition-change file, the
// print-definition file, the window caption. Plain functions and classes
// over the session they are given, so tests call them directly.

#include "core/data/LoginUsers.h"
#include "core/helpers/SpokenWords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenlar {

class DbSession;
class Reconnector;
class SettingsRows;
class TAD4;
struct DBSeti_r;
struct DbParams;
struct TKihon;

// The active login users (see LoginUsers), in login order.
QList<LoginUser> userpasswordsyutoku(DbSession &session);
// The active login user of that key (the answer of the login's verifier);
// none when there is no such active user.
std::optional<LoginUser> loginUserByKey(DbSession &session, int key);

// Where an activation stops: what the operator is told (under the caption;
// nothing when the message is empty), then either the program ends or the
// timers wait for the connection to come back.
struct ActivationStop {
    QString message;
    QString caption = words::Confirm;
    bool terminates = true;
};

// Who the first login of a run asks, and how: nobody (caption empty), the
// start-up password, or the login users' passwords (the answer is then the
// user's key).
struct LoginQuestion {
    QString caption;
    QString type;
    bool byUsers = false;
    bool asked() const { return !caption.isEmpty(); }
};

// The login question for a start-up password and the active login users:
// the start-up password comes first; the list of users asks when any of
// them has a password, even if only some have.
LoginQuestion loginQuestionFor(const QString &startupPassword, const QList<LoginUser> &users);

// The input widths text of the settings, from this computer's MEMO2.
QString inputWidthsFromMemo2(const QString &memo2);

// The checks and the login of the main window's activation, in their order,
// with what they keep over the run. Each check gives where the sequence
// stops, or nothing when it goes on; the window tells and acts.
class MainMenuActivation
{
public:
    // The data file of a local installation, then the connection. A
    // server connection this run holds is kept unless the server has
    // closed it (a check would hold the window for a whole answer deadline
    // on a server that stalls); one that is lost is left to the reconnector.
    // A failed connection waits for the timers, except that a login the
    // server refuses at the run's first connection ends the program with
    // the reason. A server computer also needs the settings table.
    std::optional<ActivationStop> connect(TAD4 &module, const DBSeti_r &startup, Reconnector &reconnector);
    // This computer's row: a server or client needs one, and a client's
    // must not be switched off.
    static std::optional<ActivationStop> checkOwnRow(SettingsRows &rows, int mode);

    // The login belongs to the first activation that gets this far: a
    // password set later in the run is not asked for until the next start,
    // and a start without a connection still asks once it has one. Gives
    // the question of this activation (none after the first).
    LoginQuestion takeLoginQuestion(DbSession &session, int mode, const QString &startupPassword);
    // A start-up password left in the clear by an old version is kept as
    // a hash from now on: in this computer's row on a server or client, in
    // its settings text locally. The settings then hold the hash.
    static void keepStartupPasswordHashed(DbSession &session, const DBSeti_r &startup, TKihon &settings);
    void passLogin() { m_loginPassed = true; }

    // The print-definition file of the program folder taken in; a refused
    // one is told once (the message given), then passed over so the files
    // after it are still taken. Empty when there is nothing to tell.
    QString importPrintDefinition(DbSession &session, const DBSeti_r &startup);

    bool connectedOnce() const { return m_connectedOnce; }
    bool loginStarted() const { return m_loginStarted; }
    bool loginPassed() const { return m_loginPassed; }

private:
    bool m_connectedOnce = false;
    bool m_loginStarted = false;
    bool m_loginPassed = false;
    QStringList m_refusedPrintDefinitions;
};

// The caption of the main window: product name + "メイン画面 (" + edition + "版) ".
QString MainWindowCaption(const QString &productName, int mode);

// What the operator is told when the server answers the first login of a
// run with a refusal that no retry mends (a wrong password, a computer the
// server lets not in, a practice database that is not there); empty when
// the server is merely away, which the reconnection waits out.
QString RefusedLoginMessage(const DbParams &params);

// Applies "定義変更.txt" of the program folder to this computer's MEMO2 once
// (the block is marked "更新=完了"). Gives the block name applied or found
// done, empty when there is no file. When the block is "入力用" the input
// widths text of the settings is set from the file.
QString teigisyusei(DbSession &session, const QString &programFolder, const QString &computerSettingName,
                    TKihon &settings);

// What a print-definition file's layout is checked with before it may
// replace a stored one: why it cannot be used, or empty. The printing floor
// sets it at start; unset, only the file's form is checked.
using PrintDefinitionCheck = std::function<QString(const QString &definition)>;
void setPrintDefinitionCheck(PrintDefinitionCheck check);

struct PrintDefinitionImport {
    QString file;     // the file handled, empty when there was none
    QString refusal;  // why it was refused (kept, the stored layout unchanged)
};

// Imports the first regular file of the program folder whose name contains
// "印刷定義" (by name order, leaving out the names in skipped) into the
// '印刷設定' rows in modes 0 and 1 when it is newer than the stored row, and
// deletes that file (only that file). A file that does not read whole (cut
// short, no [定義] block, bytes of no code page, no name) or whose layout
// does not pass the check is refused: kept where it is, nothing stored.
PrintDefinitionImport InsatuteigiSet(DbSession &session, const QString &programFolder, int mode,
                                     const QStringList &skipped = {});
// What the operator is told of a refused file.
QString PrintDefinitionRefusalMessage(const PrintDefinitionImport &import);

// The help text's name in the folder (the working folder at activation):
// with both "trevixhelp.txt" and "trevixhelp_l.txt" the first is deleted;
// with only the first it is renamed to the second.
void helpnamechk(const QString &folder);

// Stores the shared folder in the 'sever' row (S2), bound as typed.
void StoreSharedFolder(DbSession &session, const QString &folder);

// A start-up password (S3 of this computer's row) or server-settings
// password (S3 of the 'sever' row) still in the clear, left by an old
// version, is replaced by its hash once it has been checked. Only a row that
// still holds that very text is changed.
void HashClearStartupPassword(DbSession &session, const QString &computerSettingName, const QString &stored);
void HashClearServerPassword(DbSession &session, const QString &stored);

} // namespace quenlar
