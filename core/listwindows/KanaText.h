#pragma once
// The kana rules of the kana-sorted lists, without widgets: the row a typed
// kana key or a kana-group step leads to, the reading normalisation and the
// 50-sound table. The row searches work on GridCells (row 0 the titles, rows
// 1 and on the records); core/listwindows/KanaNavigation.h moves a grid's
// cursor by them.

#include <QString>

namespace quenlar {

class GridCells;

// The voiced partner of a full-width kana of the カ, サ, タ and ハ rows; the
// kana itself when it has none.
QString VoicedPartner(const QString &kana);

// The full-width kana of a JIS kana key (Windows key number); empty when the
// key carries no kana.
QString KanaOfKey(int key);

// The row a kana key moves to from currentRow: the next row whose
// trimmed cell in the column starts with the key's kana or its voiced
// partner, wrapping to the first record row; 0 when none matches.
int FindKanaRow(const GridCells &grid, int column, int currentRow, int key);

// The kana group of a cell: 11..15 ア row, 21..25 カ/ガ, … , 81..83 ヤ, ユ, ヨ,
// 91..95 ラ row, 100 ワ, 0 every other first character. Grouping mode 2 gives
// one group per table row (the code divided by 10).
int KanaGroupCode(const QString &cellText, int mode);

// The row a kana-group step moves to (PageUp = 33 scans upward, any other
// key downward): the first row met whose group differs from the current
// row's; 0 when nothing moves.
int FindKanaGroupRow(const GridCells &grid, int currentRow, int key, int mode, int column);

// A reading made comparable: "-" as "ー", full width, hiragana as katakana,
// a full-width blank kept, every other character dropped.
QString NormalizeKanaText(const QString &text);

// The kana at row 1..10, column 1..5 of the 50-sound table (the ヤ and ワ rows
// padded to five); empty outside the table.
QString GetTableKana(int row, int column);
// The voiced form of a kana of the カ, サ, タ and ハ rows; empty otherwise.
QString GetVoicedKana(const QString &kana);

} // namespace quenlar
