#pragma once
// The data table's SQL: the columns of its three grids from the field
// definitions, and the three linked queries (patients; chief complaints of a
// patient; treatments of a chief complaint) with the active filter, the
// recent-patients filter and the quick-extraction filter.
//
// Every field name comes from the definitions and is checked against the
// table's real columns; every column is written table.column; values are
// bound. A grid without shown fields still reads its keys (never "SELECT ,").

#include "core/data/FieldDefinitions.h"
#include "core/data/GridRowSource.h"
#include "core/data/LazyKeyedGridRowSource.h"
#include "platform/db/DbSession.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace quenlar {

// The columns of one grid (1 patients, 2 chief complaints, 3 treatments).
struct GridColumns {
    int grid = 1;
    QString table;           // checked table name
    QString keyField;        // kkid, karteid or sejyutuid
    QList<mmc> columns;      // shown fields; element c-1 for grid column c
    QStringList fieldList;   // the shown fields, then the extras read but not shown
    QStringList captions;    // "No", the titles, and "領収" with the receipt column
    bool copyField = false;  // the record kind has a field marked ｺﾋﾟｰ
    bool receiptColumn = false; // Grid3's last column "領収" (ryosyu)
    int furiganaColumn = 0;  // Grid1: grid columns of furigana1, namae1 and slistn1 (0: not shown)
    int nameColumn = 0;
    int honorificColumn = 0;
    QString fieldListText() const { return fieldList.join(u','); }
    // The grid's column kinds: item c names the field of grid column c (the
    // receipt column's is ryosyu); the number column 0 has no item.
    QString columnKinds() const
    {
        QStringList kinds;
        for (const mmc &field : columns)
            kinds << field.fieldName;
        if (receiptColumn)
            kinds << QStringLiteral("ryosyu");
        return kinds.join(u',');
    }
    // The field of grid column c (empty for column 0 and the receipt column).
    mmc columnField(int column) const { return columns.value(column - 1); }
};

// The keys of one grid row.
struct DataTableRowKey {
    int treatmentId = 0;   // sejyutuid (Grid3 only)
    int patientId = 0;     // kkid
    int complaintId = 0;   // karteid (0 in Grid1)
    int date = 0;          // timeline (0 in Grid1)
};

// Which patients Grid1 lists.
struct PatientFilter {
    int activeFilter = 0;        // 2 active only, 3 inactive only, else all
    int recentSince = 0;         // >0: only patients with a treatment on or after this date
    bool quickExtraction = false; // only the marked rows of the work table (active filter ignored)
    QString workTable;
};

// A grid's statement in parts, so the keys and the cells can be read with
// the same FROM and WHERE.
struct GridQuery {
    QString select;   // the column list
    QString keys;     // the key columns
    QString from;     // " FROM … WHERE …"
    QString orderBy;  // without the words ORDER BY
    QVariantList values;
    int fieldCount = 0;  // columns of select before the keys
    QString sql() const { return QStringLiteral("SELECT ") + select + from; }
    QString orderedSql() const { return sql() + QStringLiteral(" ORDER BY ") + orderBy; }
    QString keysSql() const { return QStringLiteral("SELECT ") + keys + from + QStringLiteral(" ORDER BY ") + orderBy; }
};

// One filled row: its cells (column 0 the row number) and its keys.
struct DataTableRow {
    QStringList cells;
    DataTableRowKey key;
};

// The keys of one grid's rows: the lower grids' held whole; the patients'
// learned from their row source as its blocks are read (a patient row's key
// holds its patientId only).
class DataTableKeys
{
public:
    DataTableKeys() = default;
    explicit DataTableKeys(std::shared_ptr<LazyKeyedGridRowSource> patients) : m_patients(std::move(patients)) {}

    int size() const { return m_patients ? m_patients->rowCount() : int(m_list.size()); }
    bool isEmpty() const { return size() == 0; }
    // The key of row index (0 first); all zero out of range.
    DataTableRowKey at(int index) const;
    DataTableKeys &operator<<(const DataTableRowKey &key)
    {
        m_list << key;
        return *this;
    }
    void clear()
    {
        m_list.clear();
        m_patients.reset();
    }
    // The row index of the record id of grid n (patient, chief complaint or
    // treatment); -1 when the grid does not list it.
    int indexOf(int grid, int id) const;
    // Every row's key in order (the patients read in one statement).
    QList<DataTableRowKey> all() const;

private:
    QList<DataTableRowKey> m_list;
    std::shared_ptr<LazyKeyedGridRowSource> m_patients;
};

class DataTableQueries
{
public:
    explicit DataTableQueries(DbSession &session) : m_session(session) {}

    // The columns of grid 1 to 3 from the definitions of record kind grid.
    GridColumns columns(int grid, const Gdat &definitions, bool receiptShown);

    GridQuery patients(const GridColumns &columns, const PatientFilter &filter);
    GridQuery complaints(const GridColumns &columns, int patientId);
    GridQuery treatments(const GridColumns &columns, int complaintId);

    // Every row's keys, in the grid's order.
    QList<DataTableRowKey> keys(const GridColumns &columns, const GridQuery &query);
    // Every row, cells and keys (the small lower grids).
    QList<DataTableRow> rows(const GridColumns &columns, const GridQuery &query, bool weekday);
    // The patient list of a patients() query block by block as the grid
    // shows it: the count, then each block in the list's order; a block's
    // keys stay with its rows, so a block read again shows the patients of
    // its keys whatever other computers add or delete meanwhile (a patient
    // gone since keeps the row with its number and no cells).
    std::shared_ptr<LazyKeyedGridRowSource> rowSource(const GridColumns &columns, const GridQuery &query,
                                                      bool weekday);

    // The cells of one result row: column 0 the row number, then one per
    // shown field by its co letter, then the receipt number.
    static QStringList cellsOf(const GridColumns &columns, const QSqlRecord &record, int rowNumber, bool weekday);
    static QStringList cellsOf(const GridColumns &columns, const QVariantList &values, int rowNumber, bool weekday);

    // The name (namae1) of a patient; empty when there is no such patient.
    QString patientName(int kkid);

private:
    GridQuery baseQuery(const GridColumns &columns) const;

    DbSession &m_session;
};

} // namespace quenlar
