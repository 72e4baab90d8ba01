/*
 * Builds the print record data for the marked rows of a grid and hands it to a print job. For each
 * marked row, CheckedRowsPrintData collects field=value pairs from the columns the kinds list
 * names, lets the row's record fields replace or extend them, cleans every value through
 * printValue and adds the record to one PrintRecordData, which WritePrintRecordData turns into
 * text. PrintCheckedRows reads the marked rows from a SpokenGrid and passes that text to
 * StartPrintJob.
 */
#include "printing/definitions/CheckedRowsPrint.h"

#include "core/helpers/ParamText.h"
#include "core/speech/GridSpeech.h"
#include "core/widgets/SpokenGrid.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/definitions/PrintRecordData.h"

#include <QStringList>

namespace quenlar {

namespace {

QString printValue(const QString &field, QString value)
{
    // Field names compare without case. A postcode is brought to ASCII forms and keeps only 0 to
    // 9, so separators and any line break are dropped with the rest.
    if (field.compare(QStringLiteral("postcode1"), Qt::CaseInsensitive) == 0) {
        QString digits;
        for (const QChar ch : ToAsciiForms(value)) {
            if (ch >= u'0' && ch <= u'9')
                digits += ch;
        }
        return digits;
    }
    // A line break would start a new line of the record data.
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

} // namespace

QString CheckedRowsPrintData(const GridCells &grid, const QList<int> &markedRows, const QString &columnKinds,
                             const RecordFieldsOfRow &recordFields)
{
    // Through the shared writer, which numbers the blocks without gaps: a
    // reader stops at the first number missing.
    PrintRecordData data;
    const int fields = CountCommaItems(columnKinds);
    for (int row : markedRows) {
        PrintRecord record;
        QList<QPair<QString, QString>> &values = record.variables;
        // put keeps one entry per field name, compared without case: a later value overwrites the
        // earlier one in its place, so a record field of a shown column's name replaces that cell.
        const auto put = [&values](const QString &field, const QString &value) {
            for (auto &held : values)
                if (held.first.compare(field, Qt::CaseInsensitive) == 0) {
                    held.second = value;
                    return;
                }
            values.append({field, value});
        };
        for (int column = 1; column <= fields; ++column) {
            const QString field = GridSpeech::columnField(columnKinds, column);
            // Columns whose kind gives no field name are skipped.
            if (!field.isEmpty())
                put(field, grid.cell(column, row));
        }
        // The address comes from the record: a postcode need not be shown to be printed.
        if (recordFields)
            for (const auto &[field, value] : recordFields(row))
                put(field, value);
        // A row that gave no field adds no record and so takes no number.
        if (values.isEmpty())
            continue;
        for (auto &[field, value] : values)
            value = printValue(field, value);
        data.records << record;
    }
    return WritePrintRecordData(data);
}

bool PrintCheckedRows(const PrintJobParameter &layout, const SpokenGrid *grid, const QString &columnKinds,
                      const RecordFieldsOfRow &recordFields)
{
    // A null grid gives empty data rather than an early return, so the result comes from
    // StartPrintJob alone.
    const QString data = grid ? CheckedRowsPrintData(*grid, grid->markedRows(), columnKinds, recordFields) : QString();
    return StartPrintJob(layout, data);
}

} // namespace quenlar
