/*
 * Reads and writes the print record data that a print feeder hands to the print window.
 * ParsePrintRecordData indexes the "{n}" header lines once and collects blocks 1, 2, 3 and so on,
 * each turned by ParsePrintRecord into variables and detail lines. It then reads the "[項目]"
 * section into PrintItems. The writers produce the same layout, with WritePrintRecordData
 * numbering records from 1 without gaps, as the parser's scan needs.
 */
#include "printing/definitions/PrintRecordData.h"

#include "core/helpers/ParamText.h"

#include <QHash>

namespace quenlar {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kEnd = QStringLiteral("[END]");
const QString kVariables = QStringLiteral("[変数]");
const QString kData = QStringLiteral("[データ]");
} // namespace

// This is a linear search in which the first pair with the name wins, so a duplicate name later in
// the list is never returned.
QString PrintRecord::variable(const QString &name) const
{
    for (const auto &pair : variables) {
        if (pair.first == name)
            return pair.second;
    }
    return QString();
}

int PrintItems::groupCount() const
{
    // The group count is the number of comma-separated items in the column names, as counted by
    // CountCommaItems.
    return CountCommaItems(columnNames);
}

QString RecordBlockText(const QString &handOver, int n)
{
    // The block number is the section name, and "{}" gives the brackets that surround it.
    return GetSectionBlock(handOver, QString::number(n), QStringLiteral("{}"));
}

PrintRecord ParsePrintRecord(const QString &blockText)
{
    PrintRecord record;
    const QStringList lines = SplitLines(blockText);
    // Variables run from the line after the first "[変数]" up to the next line that starts with "[",
    // such as "[END]" or "[データ]", or up to the end of the block.
    const int vars = lines.indexOf(kVariables);
    if (vars >= 0) {
        for (int i = vars + 1; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (line.startsWith(u'['))
                break;
            const int eq = line.indexOf(u'=');
            // A line without "=" becomes a name with an empty value. Otherwise the split is at the
            // first "=", so "a=b=c" gives name "a" and value "b=c".
            if (eq < 0)
                record.variables << qMakePair(line, QString());
            else
                record.variables << qMakePair(line.left(eq), line.mid(eq + 1));
        }
    }
    // Detail lines only under "[データ]": a block without it has none (its
    // variable lines are no rows of a table).
    const int data = lines.indexOf(kData);
    if (data >= 0) {
        // The flag is set even when no lines follow, so the writer reproduces an empty "[データ]"
        // section.
        record.hasDetailSection = true;
        for (int i = data + 1; i < lines.size() && lines.at(i) != kEnd; ++i)
            record.detailLines << lines.at(i);
    }
    return record;
}

PrintRecordData ParsePrintRecordData(const QString &handOver)
{
    PrintRecordData data;
    // One pass over the lines (a job may hold thousands of blocks): where
    // each block's "{n}" line first stands.
    const QStringList lines = SplitLines(handOver);
    // Maps a block number to the index of its first "{n}" line; a later line with the same number
    // is ignored.
    QHash<int, int> headers;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // A length above 2 rules out "{}". "{END}" fails toInt, and n > 0 rules out "{0}" and
        // negative numbers.
        if (line.size() > 2 && line.startsWith(u'{') && line.endsWith(u'}')) {
            bool ok = false;
            const int n = line.mid(1, line.size() - 2).toInt(&ok);
            if (ok && n > 0 && !headers.contains(n))
                headers.insert(n, i);
        }
    }
    // The scan stops at the first missing number: with headers {1}, {2} and {4}, only two records
    // are read.
    for (int n = 1; headers.contains(n); ++n) {
        QStringList block;
        // A block ends only at "{END}" or at the end of the text, not at the next "{n}" line.
        for (int i = headers.value(n) + 1; i < lines.size() && lines.at(i) != QStringLiteral("{END}"); ++i)
            block << lines.at(i);
        // A block whose lines are all empty, such as "{3}" followed directly by "{END}", ends the
        // list.
        if (block.join(QString()).isEmpty())
            break;
        data.records << ParsePrintRecord(block.join(kCrLf));
    }
    // Any line equal to "[項目]" marks the items as present, so that the writer emits the section
    // again.
    data.items.present = lines.contains(QStringLiteral("[項目]"));
    data.items.columnNames = GetSectionValue(handOver, QStringLiteral("項目"), QStringLiteral("項目名"));
    // The detail row count is "1" when the key is absent.
    data.items.detailRows = GetSectionValue(handOver, QStringLiteral("項目"), QStringLiteral("明細行"),
                                            QStringLiteral("1"));
    data.items.totalRow = GetSectionValue(handOver, QStringLiteral("項目"), QStringLiteral("合計行"));
    return data;
}

QString DetailLine(const QStringList &cells)
{
    QStringList clean;
    for (const QString &cell : cells)
        clean << StripLineBreaks(cell).replace(u';', u'；');
    return clean.join(u';');
}

QString WritePrintRecord(int number, const PrintRecord &record)
{
    QStringList lines;
    // The header and the "[変数]" section are always written, even with no variables, so a written
    // block is never empty and never ends the parser's scan.
    lines << u'{' + QString::number(number) + u'}' << kVariables;
    for (const auto &pair : record.variables)
        lines << StripLineBreaks(pair.first) + u'=' + StripLineBreaks(pair.second);
    lines << kEnd;
    // The data section is written when it is flagged or when it has lines, so a parsed empty
    // "[データ]" survives the round trip.
    if (record.hasDetailSection || !record.detailLines.isEmpty()) {
        lines << kData;
        for (const QString &line : record.detailLines)
            lines << StripLineBreaks(line);
        lines << kEnd;
    }
    lines << QStringLiteral("{END}");
    return lines.join(kCrLf);
}

QString WritePrintItems(const PrintItems &items)
{
    QStringList lines;
    lines << QStringLiteral("[項目]") << QStringLiteral("項目名=") + StripLineBreaks(items.columnNames)
          << QStringLiteral("明細行=") + StripLineBreaks(items.detailRows)
          << QStringLiteral("合計行=") + StripLineBreaks(items.totalRow) << kEnd;
    return lines.join(kCrLf);
}

QString WritePrintRecordData(const PrintRecordData &data)
{
    QStringList blocks;
    // Records are numbered i + 1 in list order, which matches the gapless scan in
    // ParsePrintRecordData.
    for (int i = 0; i < data.records.size(); ++i)
        blocks << WritePrintRecord(i + 1, data.records.at(i));
    // The "[項目]" section follows the blocks, and only when it is marked present.
    if (data.items.present)
        blocks << WritePrintItems(data.items);
    return blocks.join(kCrLf);
}

} // namespace quenlar
