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

// The cell text of a field column. mlistaOfRow is the treatment item read
// last in the same row (for a detail item, mlistb); weekday adds "(火)" to dates.
// Ages are on today, read from the clock unless given.
QString DataTableCellText(const mmc &field, const QVariant &value, bool weekday, int mlistaOfRow = 0,
                          const QDate &today = QDate());

} // namespace quenlar
