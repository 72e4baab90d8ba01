#pragma once
// The CSV exports of the list windows: the address data of the listed
// persons, and the checked rows of a grid as they are shown. The lines and
// the writing are in core/listwindows/CsvLines.h.

#include "core/listwindows/CsvLines.h"

namespace quenlar {

class SpokenGrid;

// Asks, writes "<documents>/<prefix>住所データ.csv" with the records of these
// keys, and tells the result; when none of them is found it says so and
// writes nothing.
void ExportAddressCsv(const QString &prefix, const QString &table, const QList<int> &ids);
// Asks for a file name and writes the checked rows under exactly that name.
void ExportCheckedRowsCsv(const SpokenGrid *grid, const QString &columnKinds);

} // namespace quenlar
