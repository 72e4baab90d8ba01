#include "printing/definitions/CheckedRowsPrint.h"

#include "core/data/ComputerSettings.h"
#include "core/helpers/ParamText.h"
#include "core/speech/GridSpeech.h"
#include "core/widgets/SpokenGrid.h"
#include "printing/definitions/PrintParameter.h"

#include <QStringList>

namespace quenlar {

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
