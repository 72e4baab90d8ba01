/*
 * Holds the widget-free helpers of the log viewer. They parse and write the [設定] section of the
 * settings text, format a stored time number as hh:mm:ss and say it, build the eight cells of one
 * grid row, and work out the year period around a found date.
 */
#include "core/admin/OperationLog.h"

#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"

namespace quenlar {

namespace {
int settingOr1(const QString &memo1, const QString &key)
{
    // An empty or missing value is read as "1" before StrToIntSafe, which is why every absent key
    // gives 1.
    const QString value = GetSectionValue(memo1, QStringLiteral("設定"), key);
    return StrToIntSafe(value.isEmpty() ? QStringLiteral("1") : value);
}
} // namespace

LogViewSettings parseLogViewSettings(const QString &memo1)
{
    LogViewSettings s;
    // Each value is clamped to its range: 表示形式=9 gives view 4 and 0 gives 1. Only a 時間読み of
    // exactly 1 turns seconds on; 0 or 2 turn them off.
    s.view = qBound(1, settingOr1(memo1, QStringLiteral("表示形式")), 4);
    s.startMonth = qBound(1, settingOr1(memo1, QStringLiteral("年間月")), 12);
    s.startWeekday = qBound(1, settingOr1(memo1, QStringLiteral("週")), 7);
    s.timeSeconds = settingOr1(memo1, QStringLiteral("時間読み")) == 1;
    return s;
}

QString logViewSettingsText(const LogViewSettings &s)
{
    // Writes the same four keys that parseLogViewSettings reads, with CRLF line ends, so the
    // values survive a round trip.
    return QStringLiteral("[設定]\r\n表示形式=%1\r\n年間月=%2\r\n週=%3\r\n時間読み=%4")
        .arg(s.view)
        .arg(s.startMonth)
        .arg(s.startWeekday)
        .arg(s.timeSeconds ? 1 : 0);
}

QString logTimeText(qint64 gikoku)
{
    // Pads the number to six digits and then splits it in pairs: 90507 → "090507" → "09:05:07".
    const QString digits = PadNumber(gikoku, QStringLiteral("0"), 6);
    return digits.mid(0, 2) + u':' + digits.mid(2, 2) + u':' + digits.mid(4, 2);
}

QString logTimeSpeech(const QString &shownTime, bool seconds)
{
    const QStringList parts = shownTime.split(u':');
    // Text that does not split into three colon parts is said as it stands.
    if (parts.size() < 3)
        return shownTime;
    return parts.at(0) + QStringLiteral("時") + parts.at(1) + QStringLiteral("分") + (seconds ? parts.at(2) : QString());
}

QStringList logRowCells(int rowNumber, qint64 id, const QString &name, const QString &s1, int date, qint64 time,
                        const QString &computer, const QString &operation)
{
    // Column 3 shows kMask for any non-empty s1 and is blank for an empty one, so the stored text
    // never reaches the grid.
    return {QString::number(rowNumber),
            QString::number(id),
            name,
            s1.isEmpty() ? QString() : operationlog::kMask,
            FormatYmd(date, QStringLiteral("/")),
            logTimeText(time),
            computer,
            operation};
}

void logYearPeriod(int foundDate, int startMonth, int &from, int &to)
{
    int year = YmdYear(foundDate);
    // A date before the start month belongs to the year that began the previous calendar year.
    // With start month 4, 20240215 gives from = 20230401, while 20240510 gives 20240401.
    if (YmdMonth(foundDate) < startMonth)
        --year;
    from = year * 10000 + startMonth * 100 + 1;
    to = YmdAddMonthsLessDay(from, 12);
}

} // namespace quenlar
