#pragma once
// CSV import without widgets: reading a CSV file (RFC 4180, as a
// spreadsheet saves it, in CP932 or UTF-8), the import targets of a record
// kind, the mapping of file columns to targets, and the rows to import.

#include "platform/WorkSteps.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar::csvimport {

// The file's records, or why it cannot be read.
struct CsvFile {
    QList<QStringList> records;
    QString error; // empty when the file was read
    bool ok() const { return error.isEmpty(); }
};

// Fields of an RFC 4180 text: fields split at commas, a field in double
// quotes may hold commas, doubled quotes and line breaks; records end at
// CR LF, LF or CR; empty lines are skipped. A quote left open or text after
// a closing quote is an error naming the line it is on.
// step hears how many characters were read, after whole records.
CsvFile parseCsv(const QString &text, const WorkStep &step = {});
// Reads and parses a file: an empty file, one that is not text (a NUL byte,
// neither UTF-8 nor CP932) and malformed quoting are errors.
CsvFile readCsvFile(const QString &path, const WorkStep &step = {});

inline const QString kNoTarget = QStringLiteral("取り込みなし");
// The fields a file column may go to, besides the koumoku fields.
inline const QString kTargetFields =
    QStringLiteral("furigana1,namae0,namae1,tel1,tel2,tel3,postcode1,jyusyo1,jyusyo2,jyusyo3,email1");

struct Target {
    QString title;
    QString field; // empty for 取り込みなし
};

// Element 0 is 取り込みなし; then the record kind's fields that are import
// targets, in definition order (title: the name, else the standard name).
QList<Target> targetsOfKind(int kind);

// The mapping grid's state: one target number per file column.
class Mapping
{
public:
    Mapping() = default;
    Mapping(QList<Target> targets, int columns);

    const QList<Target> &targets() const { return m_targets; }
    int columnCount() const { return int(m_assigned.size()); }
    int targetOf(int column) const { return m_assigned.value(column); }
    void setColumnCount(int columns);
    // Steps the column's target to the next (or previous) one no other column
    // has, wrapping; 取り込みなし is always free. Returns the new number.
    int step(int column, bool backwards);
    bool anyAssigned() const;
    // The assigned columns in column order.
    QList<int> assignedColumns() const;
    // Their fields and titles, in the same order.
    QStringList fields() const;
    QStringList titles() const;

private:
    QList<Target> m_targets;
    QList<int> m_assigned;
};

// The sample items of the mapping grid: the first record's fields.
QStringList sampleItems(const QList<QStringList> &records);
// The rows to import: every record (from the second when the first holds
// item names), each with the items of the assigned columns in order; a
// record with fewer items gives empty values, extra items are ignored.
QList<QStringList> importRows(const QList<QStringList> &records, const Mapping &mapping, bool firstLineNames,
                              const WorkStep &step = {});

} // namespace quenlar::csvimport
