#pragma once
// The text of a data-table cell by its field's co letter and name: dates with
// their weekday, birthday texts, list texts, units, "●" for flags.

#include "core/data/FieldDefinitions.h"

#include <QString>
#include <QVariant>

namespace quenlar {

// A flag read from either engine (true/false, 1/0, t/f).
bool flagValue(const QVariant &value);

// The cell text of a field column. mlistaOfRow is the treatment item read
// last in the same row (for a detail item, mlistb); weekday adds "(火)" to dates.
QString DataTableCellText(const mmc &field, const QVariant &value, bool weekday, int mlistaOfRow = 0);

} // namespace quenlar
