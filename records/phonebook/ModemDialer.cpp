// The modem dialler: number, commands and one dial.

#include "records/phonebook/ModemDialer.h"

#include "platform/serial/SerialDevices.h"
#include "platform/serial/SerialPort.h"

namespace quenlar {

// Blanks are skipped, ASCII digits and "-" are kept, full-width digits are shifted down to ASCII
// (U+FF13 gives '0' + 3 = '3'), and the three hyphen-like marks become "-". For example "03－1234
// 5678" gives "03-12345678", while "03a" sets good to false and returns an empty string.
QString DialNumber(const QString &text, bool *ok)
{
    QString number;
    bool good = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ')
            continue;
        if ((u >= u'0' && u <= u'9') || u == u'-')
            number += c;
        else if (u >= 0xFF10 && u <= 0xFF19)
            number += QChar(u'0' + (u - 0xFF10));
        else if (u == 0xFF0D || u == 0x2212 || u == 0x30FC)  // －, −, ー typed for a hyphen
            number += u'-';
        else
            good = false;
    }
    // ok may be null when the caller needs only the number.
    if (ok)
        *ok = good;
    return good ? number : QString();
}

QByteArray DialCommand(const QString &number, int dialType)
{
    // For example "03-1234" with type 1 gives "ATDT03-1234\r\n".
    return (dialType == 1 ? QByteArrayLiteral("ATDT") : QByteArrayLiteral("ATDP")) + number.toLatin1()
        + QByteArrayLiteral("\r\n");
}

QByteArray HangUpCommand()
{
    return QByteArrayLiteral("ATH\r\n");
}

QString PortOpenFailedMessage(const QString &port)
{
    return QStringLiteral("ポート") + port + QStringLiteral("が 開けませんでした");
}

QString PortWriteFailedMessage(const QString &port)
{
    return QStringLiteral("ポート") + port + QStringLiteral("に 書き込めませんでした");
}

DialResult ModemDialer::dial(const QString &port, int dialType, const QString &number,
                             const std::function<void()> &handsetTaken) const
{
    DialResult result;
    // The result starts as BadPort with the open message, so every return before the first write
    // reports the port as unusable.
    result.message = PortOpenFailedMessage(port);
    const QString device = SerialDeviceOf(port);
    if (device.isEmpty())
        return result;
    std::unique_ptr<SerialPort> serial = serialPorts().create();
    if (!serial->open(device))
        return result;
    const ModemLines lines = serial->lines();
    // When the modem lines are known and none of them is on, the port is treated as unusable.
    if (lines.known && !lines.anyOn()) {
        serial->close();
        return result;
    }
    const QByteArray dialCommand = DialCommand(number, dialType);
    if (!serial->write(dialCommand, m_timeoutMs)) {
        serial->close();
        result.outcome = DialResult::WriteFailed;
        result.message = PortWriteFailedMessage(port);
        return result;
    }
    // written grows only after a write succeeds, so it holds exactly what the port took.
    result.written += dialCommand;
    // The hang-up is written only after this callback returns; in the dial window that happens
    // once the operator dismisses the handset message.
    if (handsetTaken)
        handsetTaken();
    if (!serial->write(HangUpCommand(), m_timeoutMs)) {
        serial->close();
        result.outcome = DialResult::WriteFailed;
        result.message = PortWriteFailedMessage(port);
        return result;
    }
    result.written += HangUpCommand();
    serial->close();
    result.outcome = DialResult::Dialled;
    // A completed dial carries no message.
    result.message.clear();
    return result;
}

} // namespace quenlar
