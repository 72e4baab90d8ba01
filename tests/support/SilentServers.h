#pragma once
// Servers that stop answering, for the tests that keys are still handled
// meanwhile: a proxy to the test cluster that can stall, a socket that
// accepts and never answers, a clock of how long keys wait, and the check
// of a window's key that needs a server which stalls.

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/shell/GuardedApplication.h"
#include "platform/db/DatabaseError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace quenlar::test {

// Forwards loopback connections to a server, on a thread of its own. While
// stalled it forwards nothing either way (the connections stay open, as
// with a server that hangs), and afterwards it goes on where it stopped.
class StallingProxy
{
public:
    StallingProxy(const QString &host, int port)
    {
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_context,
            [this, host, port] {
                auto *server = new QTcpServer(m_context);
                if (!server->listen(QHostAddress::LocalHost))
                    return;
                m_port = server->serverPort();
                QObject::connect(server, &QTcpServer::newConnection, m_context, [this, server, host, port] {
                    while (QTcpSocket *client = server->nextPendingConnection()) {
                        auto *upstream = new QTcpSocket(client);
                        m_pairs.append(qMakePair(QPointer<QTcpSocket>(client), QPointer<QTcpSocket>(upstream)));
                        auto pump = [this, client, upstream] { forward(client, upstream); };
                        QObject::connect(client, &QTcpSocket::readyRead, m_context, pump);
                        QObject::connect(upstream, &QTcpSocket::readyRead, m_context, pump);
                        QObject::connect(upstream, &QTcpSocket::connected, m_context, pump);
                        QObject::connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
                        QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                        upstream->connectToHost(host, quint16(port));
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }

    ~StallingProxy()
    {
        QMetaObject::invokeMethod(
            m_context, [this] { qDeleteAll(m_context->children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

    int port() const { return m_port; }

    // The connections made through the proxy so far.
    int connections() const
    {
        int made = 0;
        QMetaObject::invokeMethod(
            m_context, [this, &made] { made = int(m_pairs.size()); }, Qt::BlockingQueuedConnection);
        return made;
    }

    // Forwards nothing for the next milliseconds.
    void stall(int milliseconds)
    {
        QMetaObject::invokeMethod(
            m_context,
            [this, milliseconds] {
                m_stalled = true;
                QTimer::singleShot(milliseconds, m_context, [this] {
                    m_stalled = false;
                    for (const auto &pair : std::as_const(m_pairs))
                        if (pair.first && pair.second)
                            forward(pair.first, pair.second);
                });
            },
            Qt::BlockingQueuedConnection);
    }

private:
    void forward(QTcpSocket *client, QTcpSocket *upstream)
    {
        if (m_stalled)
            return;
        if (client->bytesAvailable() > 0)
            upstream->write(client->readAll());
        if (upstream->bytesAvailable() > 0)
            client->write(upstream->readAll());
    }

    QThread m_thread;
    QObject *m_context = nullptr;
    QList<QPair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> m_pairs;
    bool m_stalled = false;   // the proxy thread's
    int m_port = 0;
};

// Posts a key to a widget as soon as the one before was handled, while a
// condition holds (at most maxMs), and keeps the longest a key waited.
struct KeyLatency : QObject {
    QElapsedTimer sentAt;
    qint64 worst = 0;
    int handled = 0;
    int sent = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            worst = qMax(worst, sentAt.elapsed());
            ++handled;
        }
        return false;
    }

    void drive(QWidget *target, const std::function<bool()> &going, int maxMs)
    {
        target->installEventFilter(this);
        QElapsedTimer span;
        span.start();
        while (going() && span.elapsed() < maxMs) {
            if (handled == sent) {
                sentAt.start();
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier));
                ++sent;
            }
            QTest::qWait(10);
        }
        // A key still waiting counts with the time it has waited so far.
        if (handled < sent)
            worst = qMax(worst, sentAt.elapsed());
        target->removeEventFilter(this);
    }
};

// The data module led through the proxy, with an answer deadline short
// enough for a test; true when it connected.
inline bool connectThrough(const StallingProxy &proxy, DbParams params, int answerDeadlineMs = 300)
{
    params.host = QStringLiteral("127.0.0.1");
    params.port = proxy.port();
    params.answerDeadlineMs = answerDeadlineMs;
    AD4->setConnectionParams(params);
    return AD4->Connect();
}

// A window's key that needs the server, pressed while the link stalls.
struct StalledKey {
    std::function<void()> press;        // presses the key (the guard at the event entry is runGuarded)
    std::function<int()> saidNoAnswer;  // how often "サーバーが応答しません" was said so far
    std::function<void()> tick;         // one tick of the window's reconnection
    std::function<bool()> worked;       // the key's work shows (after the server answers again)
};

// The key is answered within one answer deadline and half a second while
// the server is still silent (its work may run several statements: once
// the link is given up the rest return at once), its answer said once and
// the connection counted as lost (the polls say no more of it). Once the
// server answers, the reconnection brings the connection back and the same
// key works.
inline void checkStalledKey(StallingProxy &proxy, const StalledKey &key, int stallMs = 1500)
{
    QVERIFY(kihon.connected);
    const int deadline = AD4->session().answerDeadline();
    QVERIFY(deadline > 0);
    proxy.stall(stallMs);
    QElapsedTimer keyTime;
    keyTime.start();
    key.press();
    const qint64 answeredAfter = keyTime.elapsed();
    QVERIFY2(answeredAfter < deadline + 500, qPrintable(QString::number(answeredAfter)));
    QTRY_COMPARE_WITH_TIMEOUT(key.saidNoAnswer(), 1, stallMs / 2);
    QVERIFY(!kihon.connected);
    // Nothing more comes of it while the window goes on.
    QTest::qWait(100);
    QCOMPARE(key.saidNoAnswer(), 1);

    QTRY_VERIFY_WITH_TIMEOUT((key.tick(), kihon.connected), stallMs + 8000);
    key.press();
    QVERIFY(key.worked());
    QCOMPARE(key.saidNoAnswer(), 1);
}

// A key pressed as the program's event loop delivers it: an error it ends
// in is shown and said by the guard.
inline void guardedKey(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    runGuarded([&] { QTest::keyClick(target, key, modifiers); });
}

} // namespace quenlar::test
