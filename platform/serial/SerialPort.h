#pragma once
// The serial port behind a service factory: the modem dialler asks
// serialPorts() for a port; tests put a fake in its place with
// ScopedSerialPorts, which puts the previous factory back. The real port is
// QSerialPort.

#include <QByteArray>
#include <QString>

#include <memory>

namespace quenlar {

// The state of a port's modem lines. known is false when the device has no
// modem lines to ask (a pseudo-terminal), so nothing can be told from them.
struct ModemLines {
    bool known = false;
    bool cts = false;
    bool dsr = false;
    bool ring = false;
    bool dcd = false;   // receive-line signal detect
    bool anyOn() const { return cts || dsr || ring || dcd; }
};

// One serial port, opened for writing only.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual bool open(const QString &device) = 0;
    virtual bool isOpen() const = 0;
    virtual ModemLines lines() = 0;
    // True when every byte left for the device within timeoutMs.
    virtual bool write(const QByteArray &bytes, int timeoutMs) = 0;
    virtual void close() = 0;
    virtual QString errorString() const = 0;
};

class SerialPortFactory {
public:
    virtual ~SerialPortFactory() = default;
    virtual std::unique_ptr<SerialPort> create() = 0;
};

SerialPortFactory &serialPorts();
// Takes ownership and hands back the factory it replaced (nullptr puts the
// real one back).
std::unique_ptr<SerialPortFactory> setSerialPorts(std::unique_ptr<SerialPortFactory> factory);
std::unique_ptr<SerialPortFactory> makeQtSerialPortFactory();

// Replaces the factory for the lifetime of the guard.
class ScopedSerialPorts {
public:
    template <class T> explicit ScopedSerialPorts(std::unique_ptr<T> factory)
        : m_installed(factory.get())
        , m_previous(setSerialPorts(std::move(factory)))
    {
    }
    ~ScopedSerialPorts() { setSerialPorts(std::move(m_previous)); }
    ScopedSerialPorts(const ScopedSerialPorts &) = delete;
    ScopedSerialPorts &operator=(const ScopedSerialPorts &) = delete;
    template <class T> T *get() const { return static_cast<T *>(m_installed); }

private:
    SerialPortFactory *m_installed;
    std::unique_ptr<SerialPortFactory> m_previous;
};

} // namespace quenlar
