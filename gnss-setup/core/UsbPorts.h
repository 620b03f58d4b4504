#pragma once
// The USB serial devices a receiver shows up as: the stable names under
// serial/by-id (they survive re-plugging and other adapters coming and
// going), then the ttyUSB* and ttyACM* devices that no stable name points
// at, so no device is listed twice.
#include <QString>
#include <QStringList>

namespace kv::gps {

// Device paths under devRoot ("/dev" on the unit), each group sorted.
QStringList usbSerialPorts(const QString& devRoot = QStringLiteral("/dev"));

// How the port row shows a port name: COM names as they are, a device path
// without its "/dev/" and "serial/by-id/" folders.
QString portCaption(const QString& portName);

} // namespace kv::gps
