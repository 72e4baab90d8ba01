#pragma once
// What the list windows share of their display without widgets: the period
// around a date, today of the run, the enlargement step and the words said
// when a display setting changes. The list window base (core/widgets) runs
// the shared Tags on top of it.

#include <QString>

namespace quenlar {

// The period of the unit around date into the display period; false, the
// period left as it was, when date is no real date.
bool SetDisplayPeriodAround(int unit, int date, int startWeekday, int startMonth);
// The run's today (the main window keeps it in kihon), else the clock's.
int RunToday();

// The enlargement level moved by step, wrapping within 1 to 8.
int steppedLevel(int level, int step);
// "拡大　標準" at level 1, else "拡大 " + (level - 1).
QString enlargementAnnouncement(int level);
// "日付読み " + the reading ("曜日も読む", "通常", "年は省く") + "に設定".
QString dateReadingAnnouncement(int reading);
// The colour scheme's caption + "に変更".
QString colourAnnouncement(int scheme);

} // namespace quenlar
