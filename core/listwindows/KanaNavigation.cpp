// Kana navigation of the kana-sorted list grids.
#include "core/listwindows/KanaNavigation.h"

#include "core/widgets/SpokenGrid.h"

namespace quenlar {

bool JumpToKanaRow(SpokenGrid *grid, int column, int key)
{
    if (!grid)
        return false;
    // FindKanaRow searches from the cursor's row and gives 0 for no match; the cursor keeps its
    // column and only the row moves.
    const int row = FindKanaRow(*grid, column, grid->gridRow(), key);
    if (row < 1)
        return false;
    grid->setGridCursor(grid->gridColumn(), row);
    return true;
}

void StepKanaGroup(SpokenGrid *grid, int key, int mode, int column)
{
    if (!grid)
        return;
    const int row = FindKanaGroupRow(*grid, grid->gridRow(), key, mode, column);
    // 0 means no row of another group lies in that direction, and the cursor stays.
    if (row > 0)
        grid->setGridCursor(grid->gridColumn(), row);
}

} // namespace quenlar
