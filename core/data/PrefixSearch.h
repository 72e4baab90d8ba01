#pragma once
// Prefix searches (kana readings, names, phone numbers) as a range of the
// column, so the column's index serves them on both engines: LIKE 'サト%'
// reads the whole index on PostgreSQL with the C collation and on SQLite
// whenever the pattern is bound, while "col >= 'サト' AND col < 'サド'" is
// one index range on both. Texts sort by code point on both engines, which
// is what the upper bound relies on.

#include <QString>
#include <QVariantList>

namespace quenlar {

struct PrefixCondition {
    QString sql;          // "col >= ? AND col < ?", "col >= ?", or empty
    QVariantList values;  // the bound values, in order
};

// The smallest text greater than every text that starts with prefix: the
// last character moved one code point up (surrogates skipped); a last
// character that cannot move is dropped and the one before it moved. Empty
// when there is no such text.
QString prefixUpperBound(const QString &prefix);

// The condition for rows whose column starts with prefix. An empty prefix
// gives an empty condition (every row); a column that is no plain name gives
// "1 = 0" (no row), so outside text never reaches the SQL.
PrefixCondition prefixCondition(const QString &column, const QString &prefix);

} // namespace quenlar
