/*
 * Holds back a window's words while another window is in front. On the window's return it says the
 * held words or, when nothing was said since it went away, announces the focused control.
 */
#include "core/widgets/ReturnSpeech.h"

#include "core/speech/VoiceQueue.h"

#include <QTimer>
#include <QWidget>

#include <utility>

namespace quenlar {

void ReturnSpeech::say(const QString &text)
{
    if (m_window->isVisible() && !m_window->isActiveWindow()) {
        m_sayWhenBack = text;
        return;
    }
    m_spokeSinceAway = true;
    VoiceQueue::current().Voice(text);
}

void ReturnSpeech::away()
{
    m_spokeSinceAway = false;
    m_sayWhenBack.clear();
}

void ReturnSpeech::back(QWidget *control, std::function<void(QWidget *)> enter)
{
    // Deferred to the event loop; the control is guarded in case it is deleted first.
    QTimer::singleShot(0, m_window, [this, control = QPointer<QWidget>(control), enter = std::move(enter)] {
        if (!m_sayWhenBack.isEmpty()) {
            m_spokeSinceAway = true;
            VoiceQueue::current().Voice(std::exchange(m_sayWhenBack, QString()));
        } else if (!m_spokeSinceAway && control && control->hasFocus()) {
            enter(control);
        }
    });
}

} // namespace quenlar
