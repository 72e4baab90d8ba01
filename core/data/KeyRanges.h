#pragma once
// Long work over a table goes key range by key range, so it can say how far
// it is and be given up between ranges.

#include <QList>
#include <QtGlobal>

class QSqlQuery;

namespace quenlar {

// Keys from first to last, both included.
struct KeyRange {
    qint64 first = 0;
    qint64 last = 0;
};

// Up to chunks ranges covering the keys from the smallest to the largest
// the query answers (one row: MIN, MAX); none when they are NULL.
QList<KeyRange> keyRangesOf(QSqlQuery &bounds, int chunks);

} // namespace quenlar
