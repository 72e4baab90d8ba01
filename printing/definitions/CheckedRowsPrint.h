#pragma once
// The print of the checked rows of a list window: their print record data,
// handed to the print window like any other print job.

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace quenlar {

struct PrintJobParameter;
class GridCells;
class SpokenGrid;

// The fields a grid row's record gives whether shown or not (its address,
// read from the record itself): field name and value.
using RecordFieldsOfRow = std::function<QList<QPair<QString, QString>>(int row)>;

// The print record data of the marked rows: per row a record of field=value
// for the columns of the kinds list, then the record's own fields (which
// take the place of a shown column of the same name), postcode1 digits
// only; rows that give no field give no record, and the records are
// numbered without gaps.
QString CheckedRowsPrintData(const GridCells &grid, const QList<int> &markedRows, const QString &columnKinds,
                             const RecordFieldsOfRow &recordFields = {});
// Hands the print record data of the marked rows to the print window (or the
// print designer in print-change mode). False when no layout is chosen.
bool PrintCheckedRows(const PrintJobParameter &layout, const SpokenGrid *grid, const QString &columnKinds,
                      const RecordFieldsOfRow &recordFields = {});

} // namespace quenlar
