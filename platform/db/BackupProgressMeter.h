#pragma once
// How far a backup or a restore has come, as its caller is told: each step
// of the work covers a part of 0-100.

#include "platform/db/Backup.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <atomic>

namespace quenlar::backup {

// The copy's share of a backup; the digest takes the rest but the end.
constexpr int kCopyPercent = 80;
constexpr int kDigestEndPercent = 98;

// Tells the caller how far a backup has come. The copy and the digest each
// cover a part of 0–100; a figure goes out when it grew, at most every
// 100 ms, and 100 once at the end. The caller's stop is asked as the work
// goes (on the thread that started it, never on a helper thread); once it
// says yes the work stops where it stands, leaves nothing and throws
// Cancelled.
class ProgressMeter
{
public:
    explicit ProgressMeter(const backup::BackupProgress &report, const backup::BackupStop &stop = {})
        : m_report(report), m_stop(stop)
    {
        m_clock.start();
    }
    bool wanted() const { return bool(m_report); }
    // Whether the work is to stop. Asked often (every few thousand rows or
    // engine steps): the caller's stop keeps its own pace.
    bool stopping()
    {
        if (!m_stopped && m_stop)
            m_stopped = m_stop();
        return m_stopped;
    }
    // Whether the caller has said stop (never asks again).
    bool stopped() const { return m_stopped; }
    void checkStop()
    {
        if (stopping())
            throw Cancelled();
    }
    // The part of the whole that the next step covers.
    void phase(int from, int to)
    {
        m_from = from;
        m_to = to;
        at(0.0);
    }
    // How much of the current step is done, 0 to 1.
    void at(double fraction)
    {
        if (!m_report)
            return;
        const int percent = m_from + int((m_to - m_from) * qBound(0.0, fraction, 1.0));
        if (percent <= m_last || (m_last >= 0 && m_clock.elapsed() < 100))
            return;
        m_last = percent;
        m_clock.restart();
        m_report(percent);
    }
    // Rows copied, against the rows expected (an estimate).
    void expectRows(double rows) { m_rowsExpected = rows; }
    void rowCopied() { rowsCopied(1); }
    void rowsCopied(qint64 rows)
    {
        if (!m_report)
            return;
        m_rowsHere += rows;
        if (m_rowsHere >= m_nextShow) {
            m_nextShow = m_rowsHere + 4096;
            showRows();
        }
    }
    // Rows another thread copied: counted, and told with the next figure
    // of the caller's thread.
    void rowsCopiedElsewhere(qint64 rows)
    {
        if (m_report)
            m_rowsElsewhere.fetch_add(rows, std::memory_order_relaxed);
    }
    void showRows()
    {
        if (m_report && m_rowsExpected > 0)
            at(double(m_rowsHere + m_rowsElsewhere.load(std::memory_order_relaxed)) / m_rowsExpected);
    }
    void finish()
    {
        if (m_report && m_last < 100) {
            m_last = 100;
            m_report(100);
        }
    }

private:
    backup::BackupProgress m_report;
    backup::BackupStop m_stop;
    QElapsedTimer m_clock;
    bool m_stopped = false;
    int m_from = 0;
    int m_to = 100;
    int m_last = -1;
    double m_rowsExpected = 0;
    qint64 m_rowsHere = 0;
    qint64 m_nextShow = 4096;
    std::atomic<qint64> m_rowsElsewhere{0};
};

} // namespace quenlar::backup
