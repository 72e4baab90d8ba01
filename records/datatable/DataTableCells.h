#pragma once
// The text of a data-table cell by its field's co letter and name: dates with
// their weekday, birthday texts, list texts, units, "●" for flags.

#include "core/data/FieldDefinitions.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace quenlar {

// A flag read from either engine (true/false, 1/0, t/f).
bool flagValue(const QVariant &value);

// How a field's cells are written, from its co letter and name. A refill
// works it out once a column, not once a cell.
enum class DataTableCellKind {
    Stored,       // the value as stored
    Flag,         // "●" when set
    ListId,       // the text of a list item by its id
    DetailItem,   // mlistb: the detail of the row's treatment item
    Empty,        // a list field of no known list
    Date,         // yyyymmdd as y/m/d, with its weekday if asked
    Birthday,     // the birthday and age on today
    ListTexts,    // clist1: the texts of several list ids
    WithUnit,     // a number or text with its field's unit
};
DataTableCellKind DataTableCellKindOf(const mmc &field);
// The kinds of a grid's field columns, in order.
QList<DataTableCellKind> DataTableCellKindsOf(const QList<mmc> &fields);

// The cell text of a field column. mlistaOfRow is the treatment item read
// last in the same row (for a detail item, mlistb); weekday adds "(火)" to dates.
// Ages are on today, read from the clock unless given.
QString DataTableCellText(const mmc &field, const QVariant &value, bool weekday, int mlistaOfRow = 0,
                          const QDate &today = QDate());
QString DataTableCellText(DataTableCellKind kind, const mmc &field, const QVariant &value, bool weekday,
                          int mlistaOfRow = 0, const QDate &today = QDate());

} // namespace quenlar
