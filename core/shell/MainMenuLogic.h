#pragma once
// What the main window does besides showing itself: the login users, the
// definition-change file, the print-definition file, the window caption.
// Plain functions over the data module, so tests call them directly.

#include "core/data/LoginUsers.h"

#include <QList>
#include <QString>

#include <optional>

namespace quenlar {

// The active login users (see LoginUsers), in login order.
QList<LoginUser> userpasswordsyutoku();
// The active login user of that key (the answer of the login's verifier);
// none when there is no such active user.
std::optional<LoginUser> loginUserByKey(int key);

// The caption of the main window: product name + "メイン画面 (" + edition + "版) ".
QString MainWindowCaption(const QString &productName, int mode);

// Applies "定義変更.txt" of the program folder to this computer's MEMO2 once
// (the block is marked "更新=完了"). Gives the block name applied or found
// done, empty when there is no file. When the block is "入力用" the input
// widths text of kihon is set from the file.
QString teigisyusei(const QString &programFolder, const QString &computerSettingName);

// Imports the first regular file of the program folder whose name contains
// "印刷定義" (by name order) into the '印刷設定' rows in modes 0 and 1 when it
// is newer than the stored row, and deletes that file (only that file).
// Gives the file name handled, empty when there was none.
QString InsatuteigiSet(const QString &programFolder, int mode);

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
