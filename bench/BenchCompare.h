#pragma once
// Figures beside their floors, measured in turn: each run times the figure,
// then the floor, so a busy machine weighs on both alike; the row prints the
// ratio and whether the goal is met. And the practice at several scales
// (--scale 1,10), each on every engine.

#include "bench/BenchInstallation.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace quenlar::bench {

// Medians of figure and floor, the two timed in turn in each run; before
// (not timed) runs ahead of each of them.
inline std::pair<double, double> timedInTurn(int runs, const std::function<void()> &figure,
                                             const std::function<void()> &floor,
                                             const std::function<void()> &before = {})
{
    QList<double> a;
    QList<double> b;
    for (int i = 0; i < qMax(1, runs); ++i) {
        for (auto [work, times] : {std::pair{&figure, &a}, std::pair{&floor, &b}}) {
            if (before)
                before();
            QElapsedTimer clock;
            clock.start();
            (*work)();
            *times << clock.nsecsElapsed() / 1e6;
        }
    }
    return {median(a), median(b)};
}

// A floor's hand-written query read plainly: every value of every row as
// text, as a window reads what it shows; the number of rows.
inline int readEveryValue(QSqlQuery query)
{
    const int columns = query.record().count();
    qint64 sink = 0;
    int rows = 0;
    while (query.next()) {
        ++rows;
        for (int c = 0; c < columns; ++c)
            sink += query.value(c).toString().size();
    }
    Q_UNUSED(sink);
    return rows;
}

// A figure beside its floor with the ratio, and the goal as a ratio to the
// floor (0: none) and, where one is set, as an absolute time (0: none).
inline void goalRow(const QString &what, double figure, const QString &floorName, double floor, double goalRatio,
                    double goalMs = 0)
{
    const double ratio = floor > 0 ? figure / floor : 0;
    QStringList goals;
    bool met = true;
    if (goalRatio > 0) {
        goals << QStringLiteral("within %1x").arg(goalRatio, 0, 'g', 3);
        met = met && ratio <= goalRatio;
    }
    if (goalMs > 0) {
        goals << QStringLiteral("under %1").arg(ms(goalMs));
        met = met && figure <= goalMs;
    }
    out() << QStringLiteral("  %1 %2  floor (%3) %4  x%5")
                 .arg(what, -44)
                 .arg(ms(figure), -10)
                 .arg(floorName, ms(floor))
                 .arg(ratio, 0, 'f', 2);
    if (!goals.isEmpty())
        out() << QStringLiteral("  goal %1: %2").arg(goals.join(QStringLiteral(", ")),
                                                      met ? QStringLiteral("met") : QStringLiteral("MISSED"));
    out() << Qt::endl;
}

// The resident memory of this process.
inline qint64 residentNow()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The scales of --scale (one, or several separated by commas).
inline QList<double> scalesOf(const QCommandLineParser &parser)
{
    QList<double> scales;
    for (const QString &scale : parser.value(QStringLiteral("scale")).split(u','))
        scales << qMax(0.001, scale.toDouble());
    return scales;
}

// The measurement on each engine at each scale; measure is told the scale.
inline void runOnScales(const QCommandLineParser &parser, const QString &benchName,
                        const std::function<void(double scale)> &measure)
{
    const QList<double> scales = scalesOf(parser);
    for (const double scale : scales) {
        if (scales.size() > 1)
            out() << "scale " << scale << Qt::endl;
        runOnEngines(parser, benchName, [&] { measure(scale); }, PracticeSize().scaled(scale));
    }
}

} // namespace quenlar::bench
