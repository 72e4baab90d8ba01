#pragma once
// The port names this computer stores ("COM1" to "COM5") and the device each
// stands for. The device of a port is the system setting of the port's name
// (quenlar.ini, section "system", key "COM1" …), by default /dev/ttyS0 to
// /dev/ttyS4; only serial, USB serial, USB modem and pseudo-terminal devices
// are accepted, so a setting cannot make the dialler write into a file.

#include <QString>

namespace quenlar {

// True for "COM1" to "COM5" (letter case ignored).
bool IsSerialPortName(const QString &port);
// Whether a device path is one a port may stand for.
bool IsAllowedSerialDevice(const QString &device);
// The device of a stored port name; empty when the name is not one of the
// five or its setting names a device that is not allowed.
QString SerialDeviceOf(const QString &port);

} // namespace quenlar
