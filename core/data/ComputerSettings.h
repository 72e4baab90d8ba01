#pragma once
// The settings record of the running computer (`kihon`), its settings text
// and the upsert of one SET_T row.
//
// The persistent part of the record is a parameter text in MEMO3 of the
// computer's own SET_T row (KEY '定義設定', S = its computer setting name).
// The few other fields are the run's own state (connected, today, whether
// a quick extraction is open); what one window hands another goes in the
// typed request and answer of its call.

#include <QString>

namespace quenlar {

struct WindowContext;

struct TKihon {
    bool connected = false;
    int programVersion = 0;
    QString startupPassword;        // パスワード: kept as a hash (see storedPasswordNoCase)
    QString clientName;             // クライアント名
    bool textShown = false;         // 文字隠蔽
    int rowHeight = 0;
    int fontHeight = 0;
    int colourScheme = 0;           // 色設定 1..8
    int enlargementLevel = 0;       // 拡大設定 1..8
    bool cellWidthMenu = false;
    QString fontSizeList;           // フォント定義
    int backgroundColour = 0;
    int fontColour = 0;
    int appointmentView = 0;        // 表示形式 1 day, 2 week, 3 month, 4 year
    int startWeekday = 0;           // 曜日No 1 Sunday .. 7 Saturday
    int startMonth = 0;             // 年間月
    int closedWeekday = 0;          // 休診曜日
    int dateReading = 0;            // 日付読み
    int activeFilter = 0;           // 稼動
    bool myCalendar = false;        // マイカレンダー
    QString perClientText;          // 各クライアントの設定
    QString helpFileBaseName;
    int today = 0;
    QString recentMonths;           // 最近の患者選択
    int recentMonthsChoice = 0;     // 最近の患者選択No
    QString patientQuickSearchFields;   // 患者簡易抽出
    QString phoneQuickSearchFields;     // 電話簡易抽出
    bool splitScreen = false;       // 画面分割
    bool todaysAppointments = false;    // 本日予定表示
    QString appointmentSearchFields;    // 予定検索設定
    QString appointmentListFields;      // 予約追加時一覧設定
    QString mainSort;               // 主ソート
    QString secondSort;             // 副ソート
    bool noticeSpeech = false;      // 他のパソコンの変更メッセージ
    bool extractionListFirstChoice = false; // 抽出一覧選択初期
    bool extractionListSort = false;        // 抽出一覧選択ソート
    bool westernDateOnItemisedReceipts = false; // 明細領収書・西暦日付チェック
    bool detailsOnItemisedReceipts = false;     // 明細領収書・明細チェック
    int totalsView = 0;             // 集計表示No
    QString backupName;
    int backupsKept = 0;
    bool automaticBackup = false;
    bool directPrint = false;       // 印刷時ダイレクト印刷
    bool printChangeMode = false;
    bool printDialog = false;
    int printZoom = 0;
    bool receiptNumberShown = false;    // 領収No表示
    bool blankCellReading = false;      // 空白セル読み
    int memoDisplayMode = 0;        // 説明メモ拡大
    int dialType = 0;               // 電話タイプ
    QString dialPort;               // 電話ポート
    QString inputWidthsText;
    QString timeSettingsText;
    bool fiscalLockOn = false;
    int fiscalLockFrom = 0;
    int fiscalLockTo = 0;
    QString sharedFolder;
    QString extractionWorkTable;
    bool enlargedInput = false;     // 抽出・データ入力拡大
    bool extractionListDisplay = false; // 抽出一覧時の表示
    bool changedInThisRun = false;
    bool quickExtractionListKind = false; // 患者簡易抽出時一覧時の種類
    bool weekdayWithDates = false;  // 日付曜日表示
    bool versionUpNotice = false;   // クライアントバージョンアップお知らせ
    bool typingEcho = true;         // 入力文字読み上げ: typed and deleted characters are said
};

// The record of the run.
extern TKihon kihon;

// Stores the named columns (a comma list among S, S1, S2, N, MEMO1, MEMO2,
// MEMO3) of the SET_T row with that KEY and S: updated when the row exists,
// else inserted; one transaction, every value bound. Throws DatabaseError
// ("ロールバックしました:" + message) after rolling back.
void SetTWrite(const QString &columns, const QString &key, const QString &s, const QString &s1,
               const QString &s2, const QString &memo1, const QString &memo2, const QString &memo3, int n);

// Sets the defaults, then reads this computer's settings text into kihon.
// Never throws: a database error leaves the defaults.
void LoadClientSettings();
// Writes kihon's settings text into MEMO3 of the computer's '定義設定' row.
// A start-up password still in the clear is replaced by its hash first.
void SaveClientSettings(const QString &computerSettingName);
// The same for a window's context: its settings into its computer's row of
// its session.
void SaveClientSettings(const WindowContext &context);

// Sets the defaults that hold before the settings text is read.
void SetClientSettingDefaults(TKihon &record);
// Reads a settings text into the record. Lines are matched by their key
// part, never by text inside a value; the first line is the section line and
// is skipped. Never throws.
void ApplyClientSettingsText(TKihon &record, const QString &text);
// The settings text of the record, its keys in their fixed order.
QString ClientSettingsText(const TKihon &record);

} // namespace quenlar
