// The screen reader's state followed on a private session bus, where a
// stand-in for the accessibility bus sets ScreenReaderEnabled as a screen
// reader does when it starts and stops.

#include "platform/ScreenReader.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace quenlar;

namespace {

const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");

// The accessibility bus's Status object.
class StatusObject : public QObject {
    Q_OBJECT
public:
    bool enabled = false;
    QString connectionName;

public Q_SLOTS:
    void set(bool value)
    {
        enabled = value;
        QDBusMessage changed = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.a11y.Status")
                << QVariantMap{{QStringLiteral("ScreenReaderEnabled"), value}} << QStringList();
        QDBusConnection(connectionName).send(changed);
    }
};

class StatusAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool ScreenReaderEnabled READ screenReaderEnabled)
public:
    explicit StatusAdaptor(StatusObject *parent)
        : QDBusAbstractAdaptor(parent)
        , m_status(parent)
    {
    }
    bool screenReaderEnabled() const { return m_status->enabled; }

private:
    StatusObject *m_status;
};

} // namespace

class TestScreenReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    // The stand-in answers on a thread of its own, as another program would
    // while this one waits for its answer.
    QThread m_thread;
    StatusObject *m_status = nullptr;
    const QString m_connection = QStringLiteral("a11y-stand-in");

    QDBusConnection standIn() const { return QDBusConnection(m_connection); }

    void setEnabled(bool value)
    {
        QMetaObject::invokeMethod(m_status, "set", Qt::BlockingQueuedConnection, Q_ARG(bool, value));
    }

    void appear(bool enabled)
    {
        m_status->enabled = enabled;
        QVERIFY(standIn().registerObject(kPath, m_status, QDBusConnection::ExportAdaptors));
        QVERIFY(standIn().registerService(kService));
    }

    void vanish()
    {
        QVERIFY(standIn().unregisterService(kService));
        standIn().unregisterObject(kPath);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is missing");
        // A bus of its own that starts nothing on demand: a name nobody owns
        // stays unowned.
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                         .arg(m_dir.path())
                         .toUtf8());
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                        QStringLiteral("--config-file=") + config.fileName()});
        QVERIFY(m_daemon.waitForStarted());
        QTRY_VERIFY(m_daemon.canReadLine());
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        qunsetenv("QUENLAR_SCREEN_READER");
        QVERIFY(QDBusConnection::connectToBus(m_address, m_connection).isConnected());
        m_thread.start();
        m_status = new StatusObject;
        m_status->connectionName = m_connection;
        new StatusAdaptor(m_status);
        m_status->moveToThread(&m_thread);
    }

    void cleanupTestCase()
    {
        if (m_status) {
            m_status->deleteLater();
            m_thread.quit();
            m_thread.wait();
        }
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    // A case that failed half-way leaves the next one a bus without the stand-in.
    void cleanup()
    {
        standIn().unregisterService(kService);
        standIn().unregisterObject(kPath);
        setScreenReaderRunning(std::nullopt);
    }

    // A screen reader started after the program is heeded, and one that
    // stops or whose bus goes away gives the standard controls back.
    void followsTheBus()
    {
        setScreenReaderRunning(std::nullopt);
        QVERIFY(!screenReaderRunning()); // no accessibility bus yet

        appear(false);
        QVERIFY(!screenReaderRunning());

        setEnabled(true);
        QTRY_VERIFY(screenReaderRunning());
        setEnabled(false);
        QTRY_VERIFY(!screenReaderRunning());
        setEnabled(true);
        QTRY_VERIFY(screenReaderRunning());

        vanish();
        QTRY_VERIFY(!screenReaderRunning());
        // The bus back with a screen reader on: asked again, no change signalled.
        appear(true);
        QTRY_VERIFY(screenReaderRunning());
        setEnabled(false);
        QTRY_VERIFY(!screenReaderRunning());
        vanish();
    }

    // Read at the start from the bus as it stands.
    void readsTheStateAtStart()
    {
        appear(true);
        setScreenReaderRunning(std::nullopt);
        QVERIFY(screenReaderRunning());
        vanish();
        QTRY_VERIFY(!screenReaderRunning());
    }

    // What a test decides, and the environment variable, stand over the bus.
    void decidedStandsOverTheBus()
    {
        appear(false);
        setScreenReaderRunning(true);
        QVERIFY(screenReaderRunning());
        setEnabled(false);
        QTest::qWait(100);
        QVERIFY(screenReaderRunning());
        setScreenReaderRunning(std::nullopt);
        QVERIFY(!screenReaderRunning());

        qputenv("QUENLAR_SCREEN_READER", "1");
        QVERIFY(screenReaderRunning());
        qunsetenv("QUENLAR_SCREEN_READER");
        QVERIFY(!screenReaderRunning());
        vanish();
    }
};

QTEST_GUILESS_MAIN(TestScreenReader)
#include "tst_screen_reader.moc"
