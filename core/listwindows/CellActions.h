#pragma once
// What a list window does with its current cell and its checked rows: open
// the dialler or the mail program for the cell, and print the checked rows.

#include <QList>
#include <QString>
#include <QUrl>

namespace quenlar {

class GridCells;
class SpokenGrid;

// The mailto address for a cell of a column of that kind: "mailto:" + the
// address for an email column, else an empty message ("mailto:?subject=").
// An address holding "?", "&" or a line break is refused (an empty URL), so
// a cell cannot add headers or recipients.
QUrl MailUrlForCell(const QString &columnKind, const QString &cellText);
// Opens the mail program through the shell-open service; false when the
// address was refused or nothing could open it.
bool OpenMailForCell(const SpokenGrid *grid, const QString &columnKinds);

// The number the dialler gets for a cell: the text of a tel column, else empty.
QString DialerNumberForCell(const QString &columnKind, const QString &cellText);
// Sets the exchange string and opens "電話設定".
void OpenDialerForCell(const SpokenGrid *grid, const QString &columnKinds);

// The print record data of the marked rows: per row a block "{n}", "[変数]",
// field=value lines for the columns of the kinds list (postcode1 digits
// only), "{END}"; rows that give no line give no block.
QString CheckedRowsPrintData(const GridCells &grid, const QList<int> &markedRows, const QString &columnKinds);
// Hands the print record data of the marked rows to the print window (or the
// print designer in print-change mode). False when no layout is chosen.
bool PrintCheckedRows(const SpokenGrid *grid, const QString &columnKinds);

} // namespace quenlar
