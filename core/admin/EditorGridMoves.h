#pragma once
// Arrow keys of the row editors (分類設定, 定義設定): the cursor moves one
// cell or stays at the edge, and the editor says the row (up and down) or
// the cell (left and right) it is on now.

#include <QString>

#include <functional>

namespace quenlar {

struct EditorGridMoves {
    int rows = 0;       // data rows, numbered from 1
    int lastColumn = 0; // the last column the cursor may reach
    QString topEdge;    // what Up says on the first row
    std::function<void(int column, int row)> moveCursor;
    std::function<void(const QString &prefix)> speakRow;
    std::function<QString(int row, int column)> cellSpeech;
    std::function<void(const QString &text)> voice;

    // True when key was an arrow and was answered.
    bool arrow(int key, int row, int column) const;
};

} // namespace quenlar
