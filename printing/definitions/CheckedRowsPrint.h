#pragma once
// The print of the checked rows of a list window: their print record data,
// handed to the print window like any other print job.

#include <QList>
#include <QString>

namespace quenlar {

class GridCells;
class SpokenGrid;

// The print record data of the marked rows: per row a block "{n}", "[変数]",
// field=value lines for the columns of the kinds list (postcode1 digits
// only), "{END}"; rows that give no line give no block.
QString CheckedRowsPrintData(const GridCells &grid, const QList<int> &markedRows, const QString &columnKinds);
// Hands the print record data of the marked rows to the print window (or the
// print designer in print-change mode). False when no layout is chosen.
bool PrintCheckedRows(const SpokenGrid *grid, const QString &columnKinds);

} // namespace quenlar
