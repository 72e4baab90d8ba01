#pragma once
// What the server settings window "サーバー設定" decides without widgets:
// its pages and their columns, the shared text of time ranges and the
// fiscal-year lock, the keys its edits take, what its grids say and the
// texts it shows. Passwords appear in no text here: a password column
// shows and says only whether one is set.

#include "core/data/FieldDefinitions.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

namespace serversettings {
// Pages of the page list, 0 to 4.
enum Page { Passwords = 0, Clients = 1, Users = 2, TimeRanges = 3, FiscalLock = 4 };
const QStringList &pageNames();
// The characters the page-0 edits take besides Backspace (what the login
// dialog can type, no quote, no upper case).
extern const QString kPasswordKeys;
// Said and shown in a password cell.
inline const QString kPasswordSet = QStringLiteral("設定あり");
inline const QString kPasswordNotSet = QStringLiteral("設定なし");
inline const QString kNoticeTimeSettings = QStringLiteral("年度時刻設定");
inline const QString kNoticeLoginUsers = QStringLiteral("ユーザー設定");
} // namespace serversettings

// The time ranges and the fiscal-year lock kept in MEMO2 of the 'sever' row.
struct ServerTimeSettings {
    QStringList ranges;     // "0900,1200" lines
    int fiscalDate = 0;     // yyyymmdd, 0 when none
    bool lockOn = false;
};
ServerTimeSettings parseServerTimeSettings(const QString &memo2);
// The whole text: "[時間設定]", the ranges, "[END]", an empty line,
// "[年度設定]", "年月日=", "ロック=", CR LF between lines.
QString serverTimeSettingsText(const ServerTimeSettings &settings);
// The time lines of the grid rows: a row counts when its start is not empty.
QStringList timeRangesFromRows(const QList<QPair<QString, QString>> &rows);

// The fiscal date typed on page 4, read as a date edit reads it ("401" is
// 1 April this year); 0 for an empty text. ok is false for a text that is
// no date, and for an empty one while the lock is to be on.
int fiscalDateFromText(const QString &text, bool lockOn, bool &ok);
// "年度設定 " + from～to or "しない" + "に設定".
QString fiscalSaveMessage(bool lockOn, int from, int to);

// Whether a typed character passes an edit of the page.
bool serverSettingsKeyAllowed(int page, QChar character);

// "3件のクライアントユーザーが登録されています。" / "クライアントの登録はありません".
QString clientCountText(int page, int count);
// A client's row deleted on another computer: "PC3のデータは他のパソコンで削除されています".
QString clientGoneText(const QString &computer);

// The columns of a grid page: field names (column 0 "no", the last "jyotai"),
// titles and alignments ("0" left, "1" centre, "2" right).
struct ServerGridColumns {
    QStringList fields;
    QStringList titles;
    QStringList alignments;
};
// Pages 1 and 3 fixed; page 2 from the shown fields of window 6.
ServerGridColumns serverGridColumns(int page, const Gdat &window6);

// The kind of input the correction opens for a field: "メモ", "日付", "時間" or "文字".
QString correctionEditType(const QString &field);
// Whether a column of a page may be corrected.
bool correctable(int page, const QString &field);

// One cell as the grid speaks it: column 0 its text; a check column the
// title and the check word; a time column the title and the spoken time;
// others the title and the text.
QString serverGridPart(const QString &field, const QString &title, const QString &text, bool checked);

} // namespace quenlar
