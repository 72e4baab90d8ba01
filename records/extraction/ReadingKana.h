#pragma once
// Readings (furigana) made comparable for the extraction searches: the
// normalised reading, the 50-sound kana table and the voiced partner of a
// kana.

#include <QString>

namespace quenlar::readingkana {

// "-" becomes "ー", the text full width, hiragana katakana; a full-width
// blank stays; any other character is dropped.
QString normalize(const QString &text);
// The kana of the 50-sound table (row 1-10: ア … ワ, column 1-5: vowel);
// the ヤ and ワ rows are padded. Empty outside the table.
QString tableKana(int row, int column);
// ガ for カ and so on; empty when the kana has no voiced form.
QString voiced(const QString &kana);

} // namespace quenlar::readingkana
