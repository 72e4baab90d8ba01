#pragma once
// The voice of a long command (an extraction, reading a large CSV file,
// the totals, printing many pages) and the operator's way out of it.
//
// The work runs on the GUI thread over the one database connection and
// reports after each of its chunks. Once it has run for a moment the
// operator hears that it started, then its figure every few seconds, as a
// backup says it; Esc gives up (the next report throws WorkCancelled, so
// the work rolls back), and the end or the giving up is said. At each
// report the GUI is painted; then keys and clicks reach no window and
// timers wait, so nothing else touches the connection in the middle.
//
// The moment and the spacing are 0.5 s (the start is heard within a second
// of the key) and 3 s; QUENLAR_PROGRESS_AFTER_MS
// sets both, so a test or a walk-through on a small practice hears them.

#include "core/widgets/BackupProgress.h"
#include "platform/WorkSteps.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace quenlar {

class WorkProgress : public QObject
{
public:
    // work: what the operator hears it called ("抽出").
    explicit WorkProgress(const QString &work);
    ~WorkProgress() override;

    static QString startText(const QString &work);
    static QString cancelledText(const QString &work);
    // What is said of a work whose total is not known yet ("抽出中 1200件").
    static QString countText(const QString &work, qint64 count);
    static QString finishedText(const QString &work);

    // The work's report: may speak, paints the windows, and throws
    // WorkCancelled once Esc was pressed. A total of 0 (not known yet)
    // makes done a count of rows, said as it grows.
    void report(qint64 done, qint64 total);
    WorkStep step();
    // Says that the work ended (only when its start was said).
    void finish();
    // What finish() would say, left to a window that opens right after the
    // work: the stop of its opening would cut the ending short, so it says
    // the ending before its own words. Empty when the start was not said.
    QString finishWords() const;
    // Says that the work was given up.
    void cancelled();
    bool started() const { return m_started; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_work;
    qint64 m_afterMs = 500;
    qint64 m_gapMs = 3000;
    qint64 m_lastCount = 0;
    qint64 m_lastCountMs = -1;
    BackupAnnouncer m_announcer;
    QElapsedTimer m_clock;
    qint64 m_lastEventsMs = -1;
    bool m_started = false;
    bool m_cancel = false;
    bool m_cursor = false;
};

} // namespace quenlar
