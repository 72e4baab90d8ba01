// QSerialPort as the real serial port, and the factory in service.

#include "platform/serial/SerialPort.h"

#include <QSerialPort>

#include <sys/ioctl.h>
#include <termios.h>

namespace quenlar {

namespace {

class QtSerialPort final : public SerialPort
{
public:
    bool open(const QString &device) override
    {
        m_port.setPortName(device);
        // The port is only written to; when the device cannot be opened this returns false and
        // errorString() tells why.
        return m_port.open(QIODevice::WriteOnly);
    }
    bool isOpen() const override { return m_port.isOpen(); }
    ModemLines lines() override
    {
        ModemLines lines;
        int status = 0;
        // A device without modem lines (a pseudo-terminal) refuses the
        // question; that tells nothing either way.
        if (!m_port.isOpen() || ::ioctl(int(m_port.handle()), TIOCMGET, &status) != 0)
            return lines;
        // known is set only once TIOCMGET succeeds; a closed port or a device that refuses the
        // question leaves every field false.
        lines.known = true;
        lines.cts = status & TIOCM_CTS;
        lines.dsr = status & TIOCM_DSR;
        lines.ring = status & TIOCM_RNG;
        lines.dcd = status & TIOCM_CAR;
        return lines;
    }
    bool write(const QByteArray &bytes, int timeoutMs) override
    {
        if (!m_port.isOpen())
            return false;
        if (m_port.write(bytes) != bytes.size())
            return false;
        // write() only queues the bytes, so the loop waits until the queue drains; each wait gets
        // its own timeoutMs, so a device that drains in steps may take longer than timeoutMs in
        // all.
        while (m_port.bytesToWrite() > 0) {
            if (!m_port.waitForBytesWritten(timeoutMs))
                return false;
        }
        return m_port.error() == QSerialPort::NoError;
    }
    void close() override
    {
        if (m_port.isOpen())
            m_port.close();
    }
    QString errorString() const override { return m_port.errorString(); }

private:
    QSerialPort m_port;
};

class QtSerialPortFactory final : public SerialPortFactory
{
public:
    std::unique_ptr<SerialPort> create() override { return std::make_unique<QtSerialPort>(); }
};

// The factory sits in a function-local static made on first use, so serialPorts() works before any
// setSerialPorts() call.
std::unique_ptr<SerialPortFactory> &slot()
{
    static std::unique_ptr<SerialPortFactory> factory = makeQtSerialPortFactory();
    return factory;
}

} // namespace

std::unique_ptr<SerialPortFactory> makeQtSerialPortFactory()
{
    return std::make_unique<QtSerialPortFactory>();
}

SerialPortFactory &serialPorts()
{
    return *slot();
}

std::unique_ptr<SerialPortFactory> setSerialPorts(std::unique_ptr<SerialPortFactory> factory)
{
    std::unique_ptr<SerialPortFactory> previous = std::move(slot());
    // A null argument puts a fresh Qt factory back, so the slot never holds null and serialPorts()
    // can always dereference it.
    slot() = factory ? std::move(factory) : makeQtSerialPortFactory();
    return previous;
}

} // namespace quenlar
