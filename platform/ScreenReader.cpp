#include "platform/ScreenReader.h"

#include <QtGlobal>

#ifdef QUENLAR_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace quenlar {

namespace {

std::optional<bool> &known()
{
    static std::optional<bool> value;
    return value;
}

bool askBus()
{
    const QByteArray forced = qgetenv("QUENLAR_SCREEN_READER");
    if (forced == "0" || forced == "1")
        return forced == "1";
#ifdef QUENLAR_HAVE_DBUS
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled");
    // A bus that does not answer soon is taken as "no screen reader".
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
#else
    // Built without Qt D-Bus: no way to ask, so the program speaks for itself.
    return false;
#endif
}

} // namespace

bool screenReaderRunning()
{
    if (!known())
        known() = askBus();
    return *known();
}

void setScreenReaderRunning(std::optional<bool> running)
{
    known() = running;
}

} // namespace quenlar
