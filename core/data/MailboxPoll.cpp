/*
 * Polls this computer's change notices every five seconds while the data module is shared (mode 1
 * or 2). tick starts a background read through AD4's polls, and read takes the result on
 * completion, clears the notice and hands it to the handler. A failed read or database error goes
 * to connectionLost, which tells the operator with the timer held. While disconnected, ticks drive
 * the reconnector instead.
 */
#include "core/data/MailboxPoll.h"

#include "core/data/ChangeNotices.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/StartupRecord.h"
#include "core/speech/OperatorTalk.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

namespace quenlar {

MailboxPoll::MailboxPoll(Handler handle, QObject *parent)
    : QObject(parent), m_handle(std::move(handle))
{
    m_timer.setInterval(5000);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    // Ticks are already seconds apart: each may try to reconnect.
    m_reconnector.setWaits(false);
}

void MailboxPoll::startWhenShared()
{
    if (AD4->mode() == 1 || AD4->mode() == 2)
        m_timer.start();
}

void MailboxPoll::tick()
{
    if (AD4->mode() == 0)
        return;
    if (!kihon.connected) {
        // No read while disconnected; a server is reached off the GUI
        // thread, and the next tick after it answers reads again.
        m_reconnector.tick(AppContext::instance().clock().now());
        return;
    }
    // m_reading stays set until the completion callback, so a slow read is not overlapped by the
    // next tick's.
    if (m_reading)
        return;
    m_reading = true;
    // Copied here so the background read works with this tick's values rather than reading the
    // globals itself.
    const QString computer = DBSeti.computerSettingName;
    const int mode = AD4->mode();
    AD4->polls().run(
        AD4->session(), this,
        [computer, mode](DbSession &session) { return QVariant(ChangeNoticeService(session, computer, mode).readOwn()); },
        [this](const BackgroundPoll::Outcome &outcome) {
            m_reading = false;
            read(outcome);
        });
}

void MailboxPoll::holdWhile(const std::function<void()> &shown)
{
    const bool running = m_timer.isActive();
    m_timer.stop();
    shown();
    // Restarts only a timer that was running, so holding never starts a stopped poll.
    if (running)
        m_timer.start();
}

void MailboxPoll::connectionLost()
{
    // False means the loss is already noted, so the operator is told only once.
    if (!AD4->noteConnectionLost())
        return;
    holdWhile([] { tell(QStringLiteral("切断されました。")); });
}

void MailboxPoll::read(const BackgroundPoll::Outcome &outcome)
{
    // Checked again: the connection may have been lost while the read ran.
    if (!kihon.connected)
        return;
    if (!outcome.ok) {
        connectionLost();
        return;
    }
    try {
        const QString notice = outcome.value.toString();
        if (notice.isEmpty())
            return;
        // The notice is cleared before the handler runs, so a handler that fails does not leave it
        // pending.
        ChangeNoticeService(AD4->session(), DBSeti.computerSettingName, AD4->mode()).clearOwnIf(notice);
        m_handle(notice);
    } catch (const DatabaseError &) {
        connectionLost();
    }
}

} // namespace quenlar
