#pragma once
// The definitions a new practice starts with: the field definitions of the
// five record kinds with their window titles, and the input widths.
// They go into the initial database's '定義設定' template row.

#include <QString>

namespace quenlar {

// The complete definition text (MEMO1): blocks "[1]" to "[5]", the block
// "[formtitol]" and the migration mark "[定義修正]".
QString defaultDefinitionText();

// The width text (MEMO2): the input widths per enlargement level, block
// "[入力用]"; grid columns start at their default width.
QString defaultWidthText();

} // namespace quenlar
