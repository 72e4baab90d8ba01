#include "platform/ScreenReader.h"

#include <QtGlobal>

#ifdef QUENLAR_HAVE_DBUS
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVariantMap>
#endif

namespace quenlar {

namespace {

const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kProperty = QStringLiteral("ScreenReaderEnabled");

// What a test decided, which the bus does not change.
std::optional<bool> &decided()
{
    static std::optional<bool> value;
    return value;
}

// What the bus said last.
std::optional<bool> &known()
{
    static std::optional<bool> value;
    return value;
}

std::optional<bool> forcedByEnvironment()
{
    const QByteArray forced = qgetenv("QUENLAR_SCREEN_READER");
    if (forced == "0" || forced == "1")
        return forced == "1";
    return std::nullopt;
}

#ifdef QUENLAR_HAVE_DBUS

QDBusConnection sessionBus()
{
    return QDBusConnection::sessionBus();
}

bool askBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QDBusConnection bus = sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << kStatus << kProperty;
    // A bus that does not answer soon is taken as "no screen reader".
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// Follows the property as a screen reader sets it, so one started, stopped
// or crashed after the program is heeded at once, without a restart.
class StatusWatch : public QObject {
    Q_OBJECT
public:
    explicit StatusWatch(QObject *parent)
        : QObject(parent)
    {
        QDBusConnection bus = sessionBus();
        bus.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("PropertiesChanged"), this,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        // The bus gone (its launcher ended with the session's screen reader)
        // leaves no screen reader; one coming back is asked again.
        auto *watcher = new QDBusServiceWatcher(kService, bus,
                                                QDBusServiceWatcher::WatchForRegistration
                                                    | QDBusServiceWatcher::WatchForUnregistration,
                                                this);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [] { known() = false; });
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [] { known() = askBus(); });
    }

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
    {
        if (interface != kStatus)
            return;
        if (changed.contains(kProperty))
            known() = changed.value(kProperty).toBool();
        else if (invalidated.contains(kProperty))
            known() = askBus();
    }
};

// Set up once, with the application, on the thread that runs its events.
void watchBus()
{
    static QPointer<StatusWatch> watch;
    QCoreApplication *app = QCoreApplication::instance();
    if (watch || !app || QThread::currentThread() != app->thread()
        || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !sessionBus().isConnected())
        return;
    watch = new StatusWatch(app);
}

#else

// Built without Qt D-Bus: no way to ask, so the program speaks for itself.
bool askBus()
{
    return false;
}

void watchBus() {}

#endif

} // namespace

bool screenReaderRunning()
{
    if (decided())
        return *decided();
    if (const std::optional<bool> forced = forcedByEnvironment())
        return *forced;
    if (!known()) {
        watchBus();
        known() = askBus();
    }
    return *known();
}

void setScreenReaderRunning(std::optional<bool> running)
{
    decided() = running;
    if (!running)
        known().reset();
}

} // namespace quenlar

#ifdef QUENLAR_HAVE_DBUS
#include "ScreenReader.moc"
#endif
