#pragma once
// Print record data: the hand-over text a print feeder builds for one job.
//
//   {1}                  one block per record, numbered from 1 without gaps
//   [変数]               variable=value lines (the value: all after the first "=")
//   name=value
//   [END]
//   [データ]             detail lines, cells separated by ";"
//   cell;cell;cell
//   [END]
//   {END}
//   [項目]               outside the blocks: column names of the detail table
//   項目名=…             comma list of ";" lists
//   明細行=1
//   合計行=…
//   [END]
//
// The writer keeps every value on one line (line breaks removed) and a ";"
// inside a detail cell becomes "；", so a value never cuts a line or a cell.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace quenlar {

// Separates the lines of one value (a name of two lines) in print record
// data, whose values are single lines; a text control keeps them as lines.
inline constexpr QChar kLineSeparator = QChar(0x2028);

struct PrintRecord {
    QList<QPair<QString, QString>> variables;
    bool hasDetailSection = false;
    QStringList detailLines;

    // The value of a variable; empty when absent or written without "=".
    QString variable(const QString &name) const;
};

struct PrintItems {
    bool present = false;
    QString columnNames;     // 項目名
    QString detailRows;      // 明細行 (default "1")
    QString totalRow;        // 合計行
    int groupCount() const;
};

struct PrintRecordData {
    QList<PrintRecord> records;
    PrintItems items;
};

// Record n (from 1) of a hand-over text; empty when the block is missing or empty.
QString RecordBlockText(const QString &handOver, int n);
PrintRecord ParsePrintRecord(const QString &blockText);
// Blocks 1, 2, 3, … up to the first missing or empty one, and "[項目]".
PrintRecordData ParsePrintRecordData(const QString &handOver);

// Writers. Values are kept on one line; detail cells never carry ";".
QString WritePrintRecord(int number, const PrintRecord &record);
QString WritePrintItems(const PrintItems &items);
QString WritePrintRecordData(const PrintRecordData &data);
// One detail line from its cells.
QString DetailLine(const QStringList &cells);

} // namespace quenlar
