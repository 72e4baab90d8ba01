/*
 * Answers the four arrow keys from the callbacks a row editor fills in. Each arrow either moves
 * the cursor one cell through moveCursor or, at the edge, stays and adds the edge word. Up and
 * Down then speak the row, Left and Right the cell.
 */
#include "core/admin/EditorGridMoves.h"

#include "core/helpers/SpokenWords.h"

#include <Qt>

namespace quenlar {

// Rows run from 1 to rows, columns from 0 to lastColumn; for example, Right on column 3 with
// lastColumn 3 stays and says the right edge plus cell 3.
bool EditorGridMoves::arrow(int key, int r, int c) const
{
    switch (key) {
    case Qt::Key_Up:
        if (r <= 1) {
            speakRow(topEdge);
        } else {
            moveCursor(c, r - 1);
            speakRow(QString());
        }
        return true;
    case Qt::Key_Down:
        if (r >= rows) {
            speakRow(words::BottomEdge);
        } else {
            moveCursor(c, r + 1);
            speakRow(QString());
        }
        return true;
    case Qt::Key_Left:
        if (c <= 0) {
            voice(words::LeftEdge + cellSpeech(r, 0));
        } else {
            moveCursor(c - 1, r);
            voice(cellSpeech(r, c - 1));
        }
        return true;
    case Qt::Key_Right:
        if (c >= lastColumn) {
            voice(words::RightEdge + cellSpeech(r, c));
        } else {
            moveCursor(c + 1, r);
            voice(cellSpeech(r, c + 1));
        }
        return true;
    default:
        return false;
    }
}

} // namespace quenlar
