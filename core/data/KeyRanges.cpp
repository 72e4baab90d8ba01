/*
 * Splits the span from a query's MIN to its MAX key into consecutive ranges of equal width, the
 * last one cut at MAX.
 */
#include "core/data/KeyRanges.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace quenlar {

QList<KeyRange> keyRangesOf(QSqlQuery &bounds, int chunks)
{
    if (!bounds.next() || bounds.value(0).isNull())
        return {};
    const qint64 low = bounds.value(0).toLongLong();
    const qint64 high = bounds.value(1).toLongLong();
    bounds.finish();
    // Rounds the width up. For low 1, high 10 and chunks 3, the width is (10-1+3)/3 = 4, giving
    // 1–4, 5–8 and 9–10.
    const qint64 width = std::max<qint64>(1, (high - low + chunks) / chunks);
    QList<KeyRange> ranges;
    for (qint64 first = low; first <= high; first += width)
        ranges << KeyRange{first, std::min(high, first + width - 1)};
    return ranges;
}

} // namespace quenlar
