#pragma once
// The clock of the benchmarks: medians of repeated runs and the printed row
// of a figure beside its floor.

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace quenlar::bench {

inline QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

inline double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Milliseconds of each of runs calls of work; the median.
// Each run starts after `before`, which the clock does not count.
inline double timed(int runs, const std::function<void()> &work, const std::function<void()> &before = {})
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        QElapsedTimer clock;
        clock.start();
        work();
        times << clock.nsecsElapsed() / 1e6;
    }
    return median(times);
}

inline QString ms(double value)
{
    return QStringLiteral("%1 ms").arg(value, 0, 'f', value < 10 ? 2 : 1);
}

// One figure beside its floor, both as printed texts.
inline void row(const QString &what, const QString &figure, const QString &floor)
{
    out() << QStringLiteral("  %1 %2  floor %3").arg(what, -44).arg(figure, -20).arg(floor) << Qt::endl;
}

// One figure beside its floor in milliseconds, with their ratio.
inline void row(const QString &what, double figure, const QString &floorName, double floor)
{
    row(what, ms(figure),
        QStringLiteral("%1%2  (%3x)").arg(floorName.isEmpty() ? QString() : floorName + u' ', ms(floor))
            .arg(floor > 0 ? figure / floor : 0, 0, 'f', 2));
}

} // namespace quenlar::bench
