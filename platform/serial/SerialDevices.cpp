// The port names and their devices.

#include "platform/serial/SerialDevices.h"

#include "platform/SystemSettings.h"

#include <QRegularExpression>

namespace quenlar {

namespace {

// Gives 1 to 5 for COM1 to COM5 in any letter case ("com3" gives 3), and 0 for any other name,
// such as "COM6" or "COM10".
int portNumber(const QString &port)
{
    static const QRegularExpression name(QStringLiteral("^COM([1-5])$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = name.match(port);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

bool IsSerialPortName(const QString &port)
{
    return portNumber(port) > 0;
}

// Takes only ttyS, ttyUSB, ttyACM or pts/ under /dev followed by one to three digits:
// "/dev/ttyUSB0" passes, "/dev/ttyUSB1234" does not.
bool IsAllowedSerialDevice(const QString &device)
{
    static const QRegularExpression allowed(QStringLiteral("^/dev/(ttyS|ttyUSB|ttyACM|pts/)[0-9]{1,3}$"));
    return allowed.match(device).hasMatch();
}

QString SerialDeviceOf(const QString &port)
{
    const int n = portNumber(port);
    if (n == 0)
        return QString();
    // The system setting named after the port gives the device; unset, COM1 falls back to
    // /dev/ttyS0, COM5 to /dev/ttyS4.
    const QString device =
        SystemSetting(QStringLiteral("COM") + QString::number(n), QStringLiteral("/dev/ttyS") + QString::number(n - 1));
    // A set device outside the allowed patterns gives an empty string, just as an unknown port
    // name does.
    return IsAllowedSerialDevice(device) ? device : QString();
}

} // namespace quenlar
