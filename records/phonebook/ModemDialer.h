#pragma once
// The modem dialler without widgets: the number as the modem gets it, the
// dial and hang-up commands, and one dial through the serial-port service
// (serialPorts). The port is opened only for the dial and is
// always closed before it ends; every write is checked, and the operator is
// asked to take the handset only once the number went out.

#include <QByteArray>
#include <QString>

#include <functional>

namespace quenlar {

// The number for the modem: full-width digits and hyphens read as ASCII,
// ASCII blanks dropped. Empty with ok false when anything else is in it.
QString DialNumber(const QString &text, bool *ok);

// "ATDT" (type 1, tone) or "ATDP" (any other type, pulse) + number + CR LF.
QByteArray DialCommand(const QString &number, int dialType);
QByteArray HangUpCommand();

// The message of a port that cannot be used, with the port as stored.
QString PortOpenFailedMessage(const QString &port);
// The message of a write the port did not take.
QString PortWriteFailedMessage(const QString &port);

struct DialResult {
    enum Outcome { Dialled, BadPort, WriteFailed };
    Outcome outcome = BadPort;
    QString message;       // what the operator is told when it failed
    QByteArray written;    // every byte that reached the port
};

class ModemDialer
{
public:
    // How long a write may wait for the port.
    explicit ModemDialer(int writeTimeoutMs = 3000) : m_timeoutMs(writeTimeoutMs) {}

    // Opens the port's device, checks the modem lines, writes the dial
    // command, calls handsetTaken (the operator's confirmation) and writes
    // the hang-up. number must already be a DialNumber.
    DialResult dial(const QString &port, int dialType, const QString &number,
                    const std::function<void()> &handsetTaken) const;

private:
    int m_timeoutMs;
};

} // namespace quenlar
