#pragma once
// What a long piece of work tells the one who waits for it: how far it has
// come, after each of its chunks. The step may throw WorkCancelled when the
// operator has given up; the work then leaves nothing half made (a
// transaction rolls back, a result is not handed over).

#include <QtGlobal>

#include <functional>

namespace quenlar {

struct WorkCancelled {};

// done of total (both in the work's own unit: rows, bytes, pages); a total
// of 0 when it is not known yet, done counting what is done so far.
using WorkStep = std::function<void(qint64 done, qint64 total)>;

inline void ReportStep(const WorkStep &step, qint64 done, qint64 total)
{
    if (step)
        step(done, total);
}

} // namespace quenlar
