#pragma once
// The five-second read of this computer's mailbox that the list windows
// (data table, phone book, appointment book) share. The read runs off the
// GUI thread; a lost connection is said once, whichever window notices it,
// and the reads then wait for the reconnection; a notice found is cleared
// from the mailbox and handed to the window.

#include "core/data/BackgroundPoll.h"
#include "core/data/Reconnector.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace quenlar {

class MailboxPoll : public QObject
{
public:
    // Gets each notice read; a DatabaseError it throws is a lost connection.
    using Handler = std::function<void(const QString &notice)>;
    explicit MailboxPoll(Handler handle, QObject *parent = nullptr);

    QTimer &timer() { return m_timer; }
    // Starts the timer in server and client modes; a local practice has
    // no other computer to hear from.
    void startWhenShared();
    // One tick of the timer.
    void tick();
    // "切断されました。" once per loss; the timer is held while it is shown.
    void connectionLost();
    // Shows a message with the timer held, so that no second box stacks on it.
    void holdWhile(const std::function<void()> &shown);

private:
    void read(const BackgroundPoll::Outcome &outcome);

    Handler m_handle;
    QTimer m_timer;
    Reconnector m_reconnector;
    bool m_reading = false;
};

} // namespace quenlar
