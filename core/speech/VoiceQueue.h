#pragma once
// Delayed speech of announcements. Voice keeps the latest text and speaks it
// 50 ms after the first call of a burst, so a quick run of announcements
// speaks only the last one. The timer is not restarted by later calls.
// After the tick the pending text stays, so rearm() speaks it again (the
// colour-scheme helper does this after repainting a control).
//
// The data module owns one queue for the run. The queue made last that is
// still alive is current(); when none is alive, current() gives a shared one.

#include <QObject>
#include <QString>
#include <QTimer>

namespace quenlar {

class VoiceQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 50;

    explicit VoiceQueue(QObject *parent = nullptr);
    ~VoiceQueue() override;

    // Pending text := text; starts the timer unless it is running already.
    void Voice(const QString &text);
    // Starts the timer again for the pending text (nothing when it runs).
    void rearm();
    // Drops the pending text unspoken (a message box takes over the voice).
    void cancel();
    // The tick: stops the timer, then speaks the pending text.
    void Timer1Timer();

    QString pendingText() const { return m_pending; }
    bool isArmed() const { return m_timer.isActive(); }

    static VoiceQueue &current();
    // Whether the object is the timer of a live queue.
    static bool isQueueTimer(const QObject *object);

private:
    QTimer m_timer;
    QString m_pending;
};

} // namespace quenlar
