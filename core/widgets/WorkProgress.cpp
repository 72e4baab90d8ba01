/*
 * Speaks the progress of a long work and lets Esc stop it. The work calls report after each chunk,
 * directly or through the function step returns. report says the start once the delay has passed,
 * then percentages through the BackupAnnouncer or a growing count. It runs pending events while
 * this object filters them, and throws WorkCancelled once m_cancel is set; the owner then calls
 * finish or cancelled.
 */
#include "core/widgets/WorkProgress.h"

#include "core/speech/Speech.h"

#include <QApplication>

#include <algorithm>

namespace quenlar {

namespace {

constexpr qint64 kEventsGapMs = 50;

// The value is -1 when QUENLAR_PROGRESS_AFTER_MS is absent, not a number or negative; "0" lets the
// start be said at the first report.
qint64 afterMs()
{
    bool ok = false;
    const qint64 ms = qEnvironmentVariable("QUENLAR_PROGRESS_AFTER_MS").toLongLong(&ok);
    return ok && ms >= 0 ? ms : -1;
}

} // namespace

QString WorkProgress::startText(const QString &work)
{
    return work + QStringLiteral("を開始します。エスケープキーで中止できます。");
}

QString WorkProgress::countText(const QString &work, qint64 count)
{
    return work + QStringLiteral("中 ") + QString::number(count) + QStringLiteral("件");
}

QString WorkProgress::cancelledText(const QString &work)
{
    return work + QStringLiteral("を中止しました");
}

QString WorkProgress::finishedText(const QString &work)
{
    return work + QStringLiteral("が完了しました");
}

// A set variable replaces the start delay, the count spacing and the announcer's spacing together;
// otherwise these stay 500, 3000 and 3000 ms.
WorkProgress::WorkProgress(const QString &work)
    : m_work(work)
    , m_announcer(work + QStringLiteral("中 "), 1, afterMs() >= 0 ? afterMs() : 3000)
{
    if (afterMs() >= 0) {
        m_afterMs = afterMs();
        m_gapMs = afterMs();
    }
    m_clock.start();
}

WorkProgress::~WorkProgress()
{
    if (m_cursor)
        QApplication::restoreOverrideCursor();
}

void WorkProgress::report(qint64 done, qint64 total)
{
    const qint64 elapsed = m_clock.elapsed();
    if (!m_started && elapsed >= m_afterMs) {
        m_started = true;
        Speak(startText(m_work));
        // Only a widgets application has a cursor to set; m_cursor tells the destructor to restore
        // it, once.
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_cursor = true;
        }
    }
    if (m_started && total > 0) {
        // For example, 250 of 1000 gives 25; a done beyond total stays at 100.
        const int percent = int(std::clamp<qint64>(done * 100 / total, 0, 100));
        if (const std::optional<QString> text = m_announcer.progress(percent, elapsed))
            Speak(*text);
    } else if (m_started && done > m_lastCount && (m_lastCountMs < 0 || elapsed - m_lastCountMs >= m_gapMs)) {
        // A total not known yet: the count itself, as it grows.
        m_lastCount = done;
        m_lastCountMs = elapsed;
        Speak(countText(m_work, done));
    }
    QCoreApplication *app = QCoreApplication::instance();
    // Events are let through at most once every kEventsGapMs of work, so short chunks do not each
    // pay for a pass of the loop.
    if (app && (m_lastEventsMs < 0 || elapsed - m_lastEventsMs >= kEventsGapMs)) {
        m_lastEventsMs = elapsed;
        // Held only here: a question the work asks between its reports
        // answers to its keys as always.
        app->installEventFilter(this);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        app->removeEventFilter(this);
    }
    if (m_cancel)
        throw WorkCancelled();
}

WorkStep WorkProgress::step()
{
    // The function keeps this pointer, so it must not be called once the WorkProgress is gone.
    return [this](qint64 done, qint64 total) { report(done, total); };
}

void WorkProgress::finish()
{
    if (m_started)
        Speak(finishedText(m_work));
}

QString WorkProgress::finishWords() const
{
    return m_started ? finishedText(m_work) : QString();
}

void WorkProgress::cancelled()
{
    StopSpeech();
    Speak(cancelledText(m_work));
}

bool WorkProgress::eventFilter(QObject *watched, QEvent *event)
{
    return holdDuringLongWork(watched, event, m_cancel);
}

} // namespace quenlar
