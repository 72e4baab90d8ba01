#include "core/speech/VoiceQueue.h"

#include "core/speech/Speech.h"

#include <QList>

#include <memory>

namespace quenlar {

namespace {

QList<VoiceQueue *> &liveQueues()
{
    static QList<VoiceQueue *> queues;
    return queues;
}

} // namespace

VoiceQueue::VoiceQueue(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kDelayMs);
    m_timer.setSingleShot(false); // stopped by the tick itself, as a rearm needs it
    connect(&m_timer, &QTimer::timeout, this, &VoiceQueue::Timer1Timer);
    liveQueues().append(this);
}

bool VoiceQueue::isQueueTimer(const QObject *object)
{
    for (const VoiceQueue *queue : liveQueues())
        if (&queue->m_timer == object)
            return true;
    return &current().m_timer == object;
}

VoiceQueue::~VoiceQueue()
{
    liveQueues().removeAll(this);
}

void VoiceQueue::Voice(const QString &text)
{
    m_pending = text;
    if (!m_timer.isActive())
        m_timer.start();
}

void VoiceQueue::rearm()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void VoiceQueue::cancel()
{
    m_timer.stop();
    m_pending.clear();
}

void VoiceQueue::Timer1Timer()
{
    m_timer.stop();
    Speak(m_pending);
}

VoiceQueue &VoiceQueue::current()
{
    if (!liveQueues().isEmpty())
        return *liveQueues().constLast();
    // No data module yet (tests, early start): one shared queue, made on
    // first use and left alive to the end of the run.
    static VoiceQueue *shared = nullptr;
    if (!shared) {
        shared = new VoiceQueue;
        liveQueues().removeAll(shared);
    }
    return *shared;
}

} // namespace quenlar
