/*
 * Turns CSV text into records, and records into the rows to import. parseCsv scans the text once,
 * character by character, keeping the current record, the current field and whether anything of
 * the record was read; line breaks close records, and a line count feeds the error messages.
 * readCsvFile adds opening, the text check and decoding, and it treats an empty result as an
 * error. Mapping keeps one target number per file column (0 means no import), and importRows picks
 * the assigned columns out of each record.
 */
#include "records/csvimport/CsvImport.h"

#include "core/data/FieldDefinitions.h"
#include "core/helpers/ParamText.h"
#include "platform/TextCodec.h"

#include <QFile>

namespace quenlar::csvimport {

namespace {

// Characters between two reports of the reading.
constexpr qsizetype kReportChars = 1 << 16;
// importRows reports at each record index divisible by 2000.
constexpr qsizetype kReportRows = 2000;

} // namespace

CsvFile parseCsv(const QString &text, const WorkStep &step)
{
    CsvFile out;
    QStringList record;
    QString field;
    int line = 1;
    int recordLine = 1;
    bool inRecord = false; // something of the record was read
    const qsizetype n = text.size();
    qsizetype i = 0;
    // A leading byte-order mark is skipped so it never sticks to the first field.
    if (n > 0 && text.at(0) == QChar(0xFEFF))
        i = 1;

    // A record is kept only when something of it was read, so empty lines give none; the last
    // field is added here, so "a," gives two fields, a and an empty one.
    auto endRecord = [&] {
        if (inRecord) {
            record << field;
            out.records << record;
        }
        record.clear();
        field.clear();
        inRecord = false;
    };
    auto lineBreak = [&](qsizetype &pos) {
        // pos is on CR or LF: past CR LF as one break.
        if (text.at(pos) == u'\r' && pos + 1 < n && text.at(pos + 1) == u'\n')
            ++pos;
        ++pos;
        ++line;
    };

    qsizetype nextReport = 0;
    while (i < n) {
        const QChar ch = text.at(i);
        if (ch == u'\r' || ch == u'\n') {
            lineBreak(i);
            endRecord();
            // Reports come only just after a line break, and at most once per 65536 characters.
            if (step && i >= nextReport) {
                step(i, n);
                nextReport = i + kReportChars;
            }
            recordLine = line;
            continue;
        }
        if (!inRecord)
            recordLine = line;
        inRecord = true;
        if (ch == u',') {
            record << field;
            field.clear();
            ++i;
            continue;
        }
        // A quote opens a quoted field only at the start of a field; inside an unquoted field, as
        // in a"b, it stays a plain character.
        if (ch == u'"' && field.isEmpty()) {
            // A quoted field, to its closing quote.
            const int opened = line;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar q = text.at(i);
                if (q == u'"') {
                    // A doubled quote inside the quotes stands for one quote, so "x""y" gives x"y.
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                if (q == u'\r' || q == u'\n') {
                    // A break inside the cell is kept as the spreadsheet wrote it.
                    if (q == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') {
                        field += QStringLiteral("\r\n");
                        i += 2;
                    } else {
                        field += q;
                        ++i;
                    }
                    ++line;
                    continue;
                }
                field += q;
                ++i;
            }
            // The error names the line the quote opened on, and no partial records are returned.
            if (!closed) {
                out.records.clear();
                out.error = QStringLiteral("%1行目の引用符が閉じていません").arg(opened);
                return out;
            }
            // After the closing quote only a comma, a line break or the end of the text may
            // follow, so "a"b is an error on the current line.
            if (i < n && text.at(i) != u',' && text.at(i) != u'\r' && text.at(i) != u'\n') {
                out.records.clear();
                out.error = QStringLiteral("%1行目の引用符の後に文字があります").arg(line);
                return out;
            }
            // An empty quoted field is still a field: keep the record alive.
            continue;
        }
        field += ch;
        ++i;
    }
    endRecord();
    Q_UNUSED(recordLine);
    return out;
}

CsvFile readCsvFile(const QString &path, const WorkStep &step)
{
    CsvFile out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("CSVファイルを開けません");
        return out;
    }
    const QByteArray bytes = file.readAll();
    if (!isSystemText(bytes)) {
        out.error = QStringLiteral("CSVファイルではありません（文字の読めないファイルです）");
        return out;
    }
    out = parseCsv(decodeSystemText(bytes), step);
    // Text made only of empty lines parses without error but gives no records, which is reported
    // here as no data.
    if (out.ok() && out.records.isEmpty())
        out.error = QStringLiteral("CSVファイルにデータがありません");
    if (!out.ok())
        out.records.clear();
    return out;
}

QList<Target> targetsOfKind(int kind)
{
    // Element 0 (取り込みなし) is present even for a kind out of range, which gets nothing more.
    QList<Target> targets{{kNoTarget, QString()}};
    if (kind < 1 || kind > kDefinitionWindowCount)
        return targets;
    for (const mmc &f : TeigiGdat[kind].fields)
        if (IndexOfCommaItem(f.fieldName, kTargetFields) > 0 || f.fieldName.contains(QStringLiteral("koumoku")))
            targets << Target{FieldTitle(f), f.fieldName};
    return targets;
}

Mapping::Mapping(QList<Target> targets, int columns)
    : m_targets(std::move(targets))
{
    setColumnCount(columns);
}

void Mapping::setColumnCount(int columns)
{
    // Growing fills the new columns with 0 (no target); shrinking drops the columns past the new
    // count.
    m_assigned.resize(std::max(0, columns));
}

int Mapping::step(int column, bool backwards)
{
    if (column < 0 || column >= m_assigned.size() || m_targets.isEmpty())
        return 0;
    QList<int> taken;
    for (int c = 0; c < m_assigned.size(); ++c)
        if (c != column && m_assigned.at(c) != 0)
            taken << m_assigned.at(c);
    const int count = int(m_targets.size());
    // Stepping starts from the column's own target and skips numbers other columns hold; 0 is
    // never skipped, so the loop ends even when every target is taken. With targets 0 to 3 and
    // another column on 2, stepping forward from 1 gives 3, and stepping backwards from 0 also
    // gives 3.
    int t = m_assigned.at(column);
    do {
        t = backwards ? (t == 0 ? count - 1 : t - 1) : (t == count - 1 ? 0 : t + 1);
    } while (t != 0 && taken.contains(t));
    m_assigned[column] = t;
    return t;
}

bool Mapping::anyAssigned() const
{
    return !assignedColumns().isEmpty();
}

QList<int> Mapping::assignedColumns() const
{
    QList<int> columns;
    // Numbers past the target list count as unassigned, so fields and titles never index beyond
    // it.
    for (int c = 0; c < m_assigned.size(); ++c)
        if (m_assigned.at(c) > 0 && m_assigned.at(c) < m_targets.size())
            columns << c;
    return columns;
}

QStringList Mapping::fields() const
{
    QStringList out;
    for (int c : assignedColumns())
        out << m_targets.at(m_assigned.at(c)).field;
    return out;
}

QStringList Mapping::titles() const
{
    QStringList out;
    for (int c : assignedColumns())
        out << m_targets.at(m_assigned.at(c)).title;
    return out;
}

QStringList sampleItems(const QList<QStringList> &records)
{
    return records.isEmpty() ? QStringList() : records.first();
}

QList<QStringList> importRows(const QList<QStringList> &records, const Mapping &mapping, bool firstLineNames,
                              const WorkStep &step)
{
    QList<QStringList> rows;
    const QList<int> columns = mapping.assignedColumns();
    // With item names, the first record is skipped; a short record gives empty values through
    // value(c); the first report then comes at record 2000.
    for (qsizetype r = firstLineNames ? 1 : 0; r < records.size(); ++r) {
        QStringList row;
        for (int c : columns)
            row << records.at(r).value(c);
        rows << row;
        if (step && r % kReportRows == 0)
            step(r, records.size());
    }
    return rows;
}

} // namespace quenlar::csvimport
