/*
 * Turns row cells into speech and builds the window caption. logCellSpeech says one column as its
 * title and value. logRowSpeech joins the columns from a start column to the last one. logCaption
 * names the view unit, the period and the row count.
 */
#include "core/admin/OperationLogSpeech.h"

#include "core/helpers/ParamText.h"
#include "core/data/ListSettings.h"
#include "core/widgets/SpokenGrid.h"

namespace quenlar {

QString logCellSpeech(const QStringList &cells, int column, int dateReading)
{
    const QStringList titles = operationlog::kTitles.split(u',');
    // Column 0, the row number, is said bare, without its title.
    if (column == 0)
        return cells.value(0);
    QString value = cells.value(column);
    // Column 4 holds the date as shown with slashes, and it is re-read in the chosen date-reading
    // form.
    if (column == 4)
        value = DateTextForSpeech(value, dateReading);
    return titles.value(column) + u' ' + value;
}

QString logRowSpeech(const QStringList &cells, int startColumn, int dateReading, bool timeSeconds)
{
    // An empty list is what rowCells gives for a row outside the data, so an empty period says
    // 登録なし.
    if (cells.isEmpty())
        return QStringLiteral(" 登録なし");
    const QStringList titles = operationlog::kTitles.split(u',');
    QString text;
    for (int c = qMax(0, startColumn); c < operationlog::kColumnCount; ++c) {
        QString part;
        if (c == 0)
            part = cells.value(0) + u' ';
        else if (c == 5)
            part = titles.at(c) + u' ' + logTimeSpeech(cells.value(c), timeSeconds);
        else
            part = logCellSpeech(cells, c, dateReading);
        text += u' ' + part;
    }
    return text;
}

QString logCaption(int view, int from, int to, int count)
{
    // The unit is the item of 日,週,月,年 at position view, following the 1 day … 4 year numbering of
    // LogViewSettings.
    return QStringLiteral("データベースログ一覧表 ") + GetCommaItem(QStringLiteral("日,週,月,年"), view) + u' '
        + FormatPeriodText(view, from, to) + u' ' + QString::number(count) + QStringLiteral("件");
}

} // namespace quenlar
