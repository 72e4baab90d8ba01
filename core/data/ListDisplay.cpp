/*
 * Helpers for the list windows' display. SetDisplayPeriodAround writes the shared display period
 * only when GetPeriodRange gives a real period. RunToday uses the main window's today over the
 * clock. The rest step the enlargement level and build the spoken texts.
 */
#include "core/data/ListDisplay.h"

#include "core/data/ComputerSettings.h"
#include "core/data/ListSettings.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/speech/GridSpeech.h"
#include "platform/AppContext.h"

namespace quenlar {

bool SetDisplayPeriodAround(int unit, int date, int startWeekday, int startMonth)
{
    int from = 0;
    int to = 0;
    // GetPeriodRange takes to before from; from stays 0 for an unknown unit or an invalid date,
    // which the check below turns into false.
    GetPeriodRange(unit, date, startWeekday, to, from, startMonth);
    if (from <= 0)
        return false;
    DisplayPeriodFrom = from;
    DisplayPeriodTo = to;
    return true;
}

int RunToday()
{
    return kihon.today > 0 ? kihon.today : DateToYmd(AppContext::instance().clock().now().date());
}

int steppedLevel(int level, int step)
{
    // Overshoot lands on the other end: 8 + 1 gives 1, and 1 - 1 gives 8.
    int next = level + step;
    if (next < 1)
        next = 8;
    if (next > 8)
        next = 1;
    return next;
}

QString enlargementAnnouncement(int level)
{
    return level <= 1 ? QStringLiteral("拡大　標準") : QStringLiteral("拡大 ") + QString::number(level - 1);
}

QString dateReadingAnnouncement(int reading)
{
    return QStringLiteral("日付読み ") + GetCommaItem(QStringLiteral("曜日も読む,通常,年は省く"), reading)
        + QStringLiteral("に設定");
}

QString colourAnnouncement(int scheme)
{
    return GridSpeech::schemeCaption(scheme) + QStringLiteral("に変更");
}

} // namespace quenlar
