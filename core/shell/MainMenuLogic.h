#pragma once
// What the main window does besides showing itself: the login users, the
// definition-change file, the print-definition file, the window caption.
// Plain functions over the data module, so tests call them directly.

#include "core/data/LoginUsers.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenlar {

struct DbParams;

// The active login users (see LoginUsers), in login order.
QList<LoginUser> userpasswordsyutoku();
// The active login user of that key (the answer of the login's verifier);
// none when there is no such active user.
std::optional<LoginUser> loginUserByKey(int key);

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
// widths text of kihon is set from the file.
QString teigisyusei(const QString &programFolder, const QString &computerSettingName);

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
PrintDefinitionImport InsatuteigiSet(const QString &programFolder, int mode, const QStringList &skipped = {});
// What the operator is told of a refused file.
QString PrintDefinitionRefusalMessage(const PrintDefinitionImport &import);

// The help text's name in the folder (the working folder at activation):
// with both "trevixhelp.txt" and "trevixhelp_l.txt" the first is deleted;
// with only the first it is renamed to the second.
void helpnamechk(const QString &folder);

// Stores the shared folder in the 'sever' row (S2), bound as typed.
void StoreSharedFolder(const QString &folder);

// A start-up password (S3 of this computer's row) or server-settings
// password (S3 of the 'sever' row) still in the clear, left by an old
// version, is replaced by its hash once it has been checked. Only a row that
// still holds that very text is changed.
void HashClearStartupPassword(const QString &computerSettingName, const QString &stored);
void HashClearServerPassword(const QString &stored);

} // namespace quenlar
