#pragma once
// The extraction result list (window "抽出一覧表") without widgets: the rows
// that stand marked in this computer's work table, read for one or two
// grids, their cell texts, the caption and the CSV export text.
//
// The hits are read through a subquery on the work table, never an
// in-memory table of the engine; every list has an explicit order (reading,
// then key; treatments and notes by date and time). A first grid opens with
// one count (of the marks in the work table, where a row is a hit) and its
// first block; its keys are learned block by block. One grid of chief
// complaints or treatments is ordered by the run's copy of its hits (their
// dates and times as extracted, or as corrected here since).

#include "core/data/GridRowSource.h"
#include "core/data/LazyKeyedGridRowSource.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace quenlar {

class DbSession;

struct ExtractionListRow {
    QVariant id;           // the record's key
    QVariant kkid;         // its patient (null for phone-book entries)
    QStringList cells;     // one text per field
};

// A grid's hits. A first grid's rows come from its lazy source, keys learned
// block by block as they are shown; the second grid's few rows are read at
// once and kept in ids/kkids.
struct ExtractionListing {
    QList<int> ids;    // the second grid's keys
    QList<int> kkids;  // their patients
    std::shared_ptr<LazyKeyedGridRowSource> lazy;
    std::shared_ptr<GridRowSource> source;
    // The patient of a first grid's record, by its key (null for phone-book entries).
    std::function<QVariant(int key)> patientOfKey;

    int size() const { return lazy ? lazy->rowCount() : int(ids.size()); }
    // The key of the row at index i (0 out of range).
    int keyAt(int i) const { return lazy ? lazy->keyAt(i) : ids.value(i); }
    // The row index of key, -1 when the list does not hold it.
    int indexOf(int key) const { return lazy ? lazy->indexOf(key) : int(ids.indexOf(key)); }
    // The patient of the row at index i (null for phone-book entries).
    QVariant kkidAt(int i) const;
};

class ExtractionList
{
public:
    // kind: record kind 1-5; fields: the grid's fields (checked against the table).
    ExtractionList(DbSession &session, const QString &workTable);

    // Kinds 1, 4, 5: the hits of the kind's table, ordered by reading, then
    // key (kinds 2 and 3 by key alone); a row's cells are its fields.
    ExtractionListing hits(int kind, const QStringList &fields);
    // Kinds 2, 3, grid 1: the patients with hits, once each, by reading.
    ExtractionListing patientsWithHits(int kind, const QStringList &fields);
    // Kinds 2, 3, grid 2: one patient's hits by date (and time for treatments).
    QList<ExtractionListRow> hitsOfPatient(int kind, const QStringList &fields, const QVariant &kkid);
    // Kinds 2, 3 in one grid: the patient's kkid, furigana1 and namae1, then
    // the fields, by reading, date (and time).
    ExtractionListing hitsWithPatient(int kind, const QStringList &fields);

    // After the operator acted on record id of kind through the input form:
    // when it is gone (deleted), its hits lose their mark, so the list's
    // count stays the count of the rows it shows; when it is there, its
    // copy in the work table takes its date and time again, so a one-grid
    // list ordered by the copy puts a corrected record where it now belongs.
    void refreshHit(int kind, int id);

    // The fields that are real columns of the kind's table, in order: a
    // stale name of a setting is left out rather than failing the list.
    static QStringList knownFields(DbSession &session, int kind, const QStringList &fields);

private:
    // The marked rows (keyColumn, and their patient kkidColumn) in the
    // order of orderColumns (never NULL, the key last); the cells
    // (cellColumns, shown as cellFields, after the kkid when kkidCell).
    // from: " FROM …" with its joins.
    // withPatient: the rows have a patient (kkidColumn; the key itself
    // when kkidColumn is keyColumn). patientsOfHits: the rows are the
    // patients of the marked rows (several hits a patient).
    // keysFrom: a FROM over the work table and the patients whose rows are
    // the hits with the order's columns; the list's keys are learned from it
    // and only a block's rows read from from (the records), by key.
    ExtractionListing listing(const QString &keyColumn, bool withPatient, const QString &kkidColumn, const QString &from,
                              const QStringList &orderColumns, const QString &cellColumns,
                              const QStringList &cellFields, bool kkidCell, bool patientsOfHits,
                              const QString &keysFrom = {});
    // Whether the work table holds the copied columns the one-grid list of
    // kind orders by, and the index it walks them by.
    bool workTableOrders(int kind, const QStringList &columns);
    QList<ExtractionListRow> read(const QString &sql, const QVariantList &values, const QStringList &fields,
                                  int skipFront);
    // Hits about to be looked up by key: the work table's key index, left
    // by a run on a server to this first need, is built once.
    void lookedUpByKey(const QString &key);
    // Hits about to be looked up by patient: the patient index, left by a
    // run on a server of fewer hits to this first need, is built once.
    void lookedUpByPatient(const QString &key);

    DbSession &m_session;
    QString m_workTable;
    bool m_keyIndexed = false;
    bool m_patientIndexed = false;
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
