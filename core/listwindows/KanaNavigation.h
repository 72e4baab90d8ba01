#pragma once
// Kana navigation of the kana-sorted list grids: jumping to the next row
// whose reading starts with a typed kana key, and paging by kana group. The
// rules, and the reading normalisation and 50-sound table the list windows
// share, are in core/listwindows/KanaText.h.

#include "core/listwindows/KanaText.h"

namespace quenlar {

class SpokenGrid;

// Moves the grid's cursor to FindKanaRow's row; false when none matches.
bool JumpToKanaRow(SpokenGrid *grid, int column, int key);
// Moves the grid's cursor to FindKanaGroupRow's row, when there is one.
void StepKanaGroup(SpokenGrid *grid, int key, int mode, int column);

} // namespace quenlar
