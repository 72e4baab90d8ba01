#pragma once
// The extraction result list (window "抽出一覧表") without widgets: the rows
// that stand marked in this computer's work table, read for one or two
// grids, their cell texts, the caption and the CSV export text.
//
// The hits are read through a subquery on the work table, never an
// in-memory table of the engine; every list has an explicit order (reading,
// then key; treatments and notes by date and time).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace quenlar {

class DbSession;

struct ExtractionListRow {
    QVariant id;           // the record's key
    QVariant kkid;         // its patient (null for phone-book entries)
    QStringList cells;     // one text per field
};

class ExtractionList
{
public:
    // kind: record kind 1-5; fields: the grid's fields (checked against the table).
    ExtractionList(DbSession &session, const QString &workTable);

    // Kinds 1, 4, 5: the hits of the kind's table, ordered by reading, then
    // key (kinds 2 and 3 by key alone).
    QList<ExtractionListRow> hits(int kind, const QStringList &fields);
    // Kinds 2, 3, grid 1: the patients with hits, once each, by reading.
    QList<ExtractionListRow> patientsWithHits(const QStringList &fields);
    // Kinds 2, 3, grid 2: one patient's hits by date (and time for treatments).
    QList<ExtractionListRow> hitsOfPatient(int kind, const QStringList &fields, const QVariant &kkid);
    // Kinds 2, 3 in one grid: furigana1, namae1 of the patient, then the fields,
    // by reading, date (and time).
    QList<ExtractionListRow> hitsWithPatient(int kind, const QStringList &fields);

    // The fields that are real columns of the kind's table, in order: a
    // stale name of a setting is left out rather than failing the list.
    static QStringList knownFields(DbSession &session, int kind, const QStringList &fields);

private:
    QList<ExtractionListRow> read(const QString &sql, const QVariantList &values, const QStringList &fields,
                                  int skipFront);

    DbSession &m_session;
    QString m_workTable;
};

// The text of a stored value in a list cell.
QString ExtractionCellText(const QString &field, const QVariant &value);

// "詳細抽出　" + target + " " + count + "件".
QString ExtractionListCaption(const QString &target, int count);

// A grid as the CSV export writes it: the titles and the cells from column
// 0 ("No") on, and per column whether it holds numbers (written unquoted).
struct ExtractionCsvGrid {
    QStringList titles;
    QList<QStringList> rows;
    QList<bool> numeric;
};

// The titles line, then one line per row; cells in double quotes (quotes
// doubled) except those of numeric columns.
QStringList ExtractionCsvLines(const ExtractionCsvGrid &grid);
// One patient's block of the two-grid export: the patient grid's titles, the
// patient's row with every cell in double quotes (quotes doubled, line
// breaks kept inside), then the hits' titles and rows as ExtractionCsvLines
// writes them.
QStringList ExtractionCsvBlock(const QStringList &patientTitles, const QStringList &patientRow,
                               const ExtractionCsvGrid &hits);
// A file name whose last part has no "." gets ".csv".
QString ExtractionCsvFileName(const QString &name);

} // namespace quenlar
