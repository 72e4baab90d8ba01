#pragma once
// The CSV lines of the list windows' exports: the address data of the listed
// persons, and the checked rows of a grid as they are shown; and writing
// them.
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

} // namespace quenlar
