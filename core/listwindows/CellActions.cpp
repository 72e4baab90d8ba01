// The current cell's dialler and mail, and the print of checked rows.
#include "core/listwindows/CellActions.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/speech/GridSpeech.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "printing/definitions/PrintParameter.h"

namespace quenlar {

namespace {

QString currentKind(const SpokenGrid *grid, const QString &columnKinds)
{
    return GridSpeech::columnField(columnKinds, grid->gridColumn());
}

QString currentText(const SpokenGrid *grid)
{
    return grid->cell(grid->gridColumn(), grid->gridRow());
}

} // namespace

QUrl MailUrlForCell(const QString &columnKind, const QString &cellText)
{
    if (!columnKind.contains(QStringLiteral("email"), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("mailto:?subject="));
    for (const QChar ch : cellText) {
        if (ch == u'?' || ch == u'&' || ch == u'\r' || ch == u'\n')
            return QUrl();
    }
    return mailtoUrl(cellText);
}

bool OpenMailForCell(const SpokenGrid *grid, const QString &columnKinds)
{
    if (!grid)
        return false;
    const QUrl url = MailUrlForCell(currentKind(grid, columnKinds), currentText(grid));
    if (url.isEmpty())
        return false;
    return AppContext::instance().launcher().openUrl(url);
}

QString DialerNumberForCell(const QString &columnKind, const QString &cellText)
{
    return columnKind.contains(QStringLiteral("tel"), Qt::CaseInsensitive) ? cellText : QString();
}

void OpenDialerForCell(const SpokenGrid *grid, const QString &columnKinds)
{
    if (!grid)
        return;
    ExchangeString = DialerNumberForCell(currentKind(grid, columnKinds), currentText(grid));
    if (AD4)
        AD4->EtcFormOpen(QStringLiteral("電話設定"), ExchangeString);
}

QString CheckedRowsPrintData(const GridCells &grid, const QList<int> &markedRows, const QString &columnKinds)
{
    QStringList blocks;
    int number = 0;
    const int fields = CountCommaItems(columnKinds);
    for (int row : markedRows) {
        ++number;
        QStringList lines;
        for (int column = 1; column <= fields; ++column) {
            const QString field = GridSpeech::columnField(columnKinds, column);
            if (field.isEmpty())
                continue;
            QString value = grid.cell(column, row);
            if (field.compare(QStringLiteral("postcode1"), Qt::CaseInsensitive) == 0) {
                QString digits;
                for (const QChar ch : ToAsciiForms(value)) {
                    if (ch >= u'0' && ch <= u'9')
                        digits += ch;
                }
                value = digits;
            }
            // A line break would start a new line of the record data.
            value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            value.replace(u'\r', u' ');
            value.replace(u'\n', u' ');
            lines << field + u'=' + value;
        }
        if (lines.isEmpty())
            continue;
        blocks << (QStringList{QStringLiteral("{%1}").arg(number), QStringLiteral("[変数]")} + lines
                   + QStringList{QStringLiteral("{END}")})
                      .join(QStringLiteral("\r\n"));
    }
    return blocks.join(QStringLiteral("\r\n"));
}

bool PrintCheckedRows(const SpokenGrid *grid, const QString &columnKinds)
{
    HandOverText.clear();
    const QString data = grid ? CheckedRowsPrintData(*grid, grid->markedRows(), columnKinds) : QString();
    return StartPrintJob(data);
}

} // namespace quenlar
