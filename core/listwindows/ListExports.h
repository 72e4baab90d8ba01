#pragma once
// The CSV exports of the list windows: the address data of the listed
// persons, and the checked rows of a grid as they are shown.
//
// Files are written in the system code page (CP932, or UTF-8 with a BOM when
// a character has no CP932 form), every line ended by CR LF, to a temporary
// name and then renamed, so a failed write leaves no half file.

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

class DbSession;
class GridCells;
class SpokenGrid;

// A value in double quotes, inner quotes doubled; line breaks kept as CR LF.
QString CsvQuoted(const QString &value);

// The address lines of the records with these keys in the table (see
// ReadAddressRecords): the header of the exported fields' titles, then one
// line per record found, in key order as given.
QStringList AddressCsvLines(DbSession &session, const QString &table, const QList<int> &ids);

// The checked rows: "No" and the titles from column 1, then each marked row
// numbered from 1; a cell is quoted unless its column kind is idno or holds
// "num".
QStringList CheckedRowsCsvLines(const GridCells &grid, const QList<int> &markedRows, const QString &columnKinds);

// Writes the lines, each ended by CR LF. False when the file was not written.
bool WriteCsvFile(const QString &path, const QStringList &lines);

// The file name of an address export in the documents folder.
QString AddressCsvPath(const QString &prefix);

// Asks, writes "<documents>/<prefix>住所データ.csv" with the records of these
// keys, and tells the result; when none of them is found it says so and
// writes nothing.
void ExportAddressCsv(const QString &prefix, const QString &table, const QList<int> &ids);
// Asks for a file name and writes the checked rows under exactly that name.
void ExportCheckedRowsCsv(const SpokenGrid *grid, const QString &columnKinds);

} // namespace quenlar
