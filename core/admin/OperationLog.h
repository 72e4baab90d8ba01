#pragma once
// The operation log viewer "サーバーログ一覧表" without widgets: its columns,
// the settings kept in '補助定義', how a logged time is shown and said, and
// what one row says. The s1 column is shown and said as a mask: what an
// older version may have left there is not read out.

#include <QString>
#include <QStringList>

namespace quenlar {

namespace operationlog {
inline const QString kFieldList = QStringLiteral("no,id,namae,s1,hizuke,gikoku,s2,s3");
inline const QString kTitles = QStringLiteral("No,ID,ユーザー名,ﾊﾟｽﾜｰﾄﾞ,日付,時間,コンピュータ名,操作");
inline const QString kWidthSection = QStringLiteral("ASever_log_ViewF");
inline const QString kMask = QStringLiteral("****");
inline const QString kNoMore = QStringLiteral("これより先はありません");
constexpr int kColumnCount = 8;
} // namespace operationlog

// The viewer's settings (MEMO1 of '補助定義'); a missing key reads as 1.
struct LogViewSettings {
    int view = 1;          // 1 day, 2 week, 3 month, 4 year
    int startMonth = 1;
    int startWeekday = 1;
    bool timeSeconds = true;
};
LogViewSettings parseLogViewSettings(const QString &memo1);
QString logViewSettingsText(const LogViewSettings &settings);

// 90507 → "09:05:07" (the number padded to six digits).
QString logTimeText(qint64 gikoku);
// "09:05:07" → "09時05分07" with seconds, "09時05分" without.
QString logTimeSpeech(const QString &shownTime, bool seconds);

// The cells of one row as the grid shows them, column 0 the row number.
QStringList logRowCells(int rowNumber, qint64 id, const QString &name, const QString &s1, int date, qint64 time,
                        const QString &computer, const QString &operation);

// The year of a data date found by the previous or next data date in the
// year view: from the start month of the year it falls in.
void logYearPeriod(int foundDate, int startMonth, int &from, int &to);

} // namespace quenlar
