// The CSV lines of the list windows' exports, and writing them.
#include "core/listwindows/CsvLines.h"

#include "core/listwindows/ListExportQueries.h"

#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/speech/GridSpeech.h"
#include "platform/AppContext.h"
#include "platform/TextCodec.h"

#include <QSaveFile>

namespace quenlar {

namespace {

// Lone CR and CR LF are first brought to LF, so the last step turns every break into exactly one
// CR LF; without the first replace an existing CR LF would become CR CR LF. Example: "a\r\nb\rc"
// gives "a\r\nb\r\nc".
QString withCrLf(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\r', u'\n');
    result.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return result;
}

} // namespace

QString CsvQuoted(const QString &value)
{
    QString inner = withCrLf(value);
    // Quotes are doubled after the line breaks are settled; example: say "hi" becomes "say ""hi"""
    // once the outer quotes are added.
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QStringList AddressCsvLines(DbSession &session, const QString &table, const QList<int> &ids)
{
    const AddressRecords records = ReadAddressRecords(session, table, ids);
    QStringList lines{records.titles.join(u',')};
    for (const QStringList &row : records.rows) {
        QStringList values;
        for (const QString &value : row)
            values << CsvQuoted(value);
        lines << values.join(u',');
    }
    return lines;
}

QStringList CheckedRowsCsvLines(const GridCells &grid, const QList<int> &markedRows, const QString &columnKinds)
{
    const int columns = grid.gridColumnCount();
    QString header = QStringLiteral("No");
    for (int column = 1; column < columns; ++column)
        header += u',' + grid.title(column);
    QStringList lines{header};
    int number = 0;
    for (int row : markedRows) {
        QString line = QString::number(++number);
        for (int column = 1; column < columns; ++column) {
            const QString kind = GridSpeech::columnField(columnKinds, column);
            const QString text = grid.cell(column, row);
            const bool plain = kind.compare(QStringLiteral("idno"), Qt::CaseInsensitive) == 0
                || kind.contains(QStringLiteral("num"), Qt::CaseInsensitive);
            line += u',' + (plain ? text : CsvQuoted(text));
        }
        lines << line;
    }
    return lines;
}

bool WriteCsvFile(const QString &path, const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encodeSystemText(text);
    // A short write cancels the save, so the file at path keeps what it held before; false also
    // comes from a failed open or commit.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString AddressCsvPath(const QString &prefix)
{
    return GetSpecialFolder(5) + u'/' + prefix + QStringLiteral("住所データ.csv");
}

} // namespace quenlar
