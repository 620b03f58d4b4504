/*
 * Wraps the serial port: send opens it on demand with the name portName_ gives at that moment,
 * encodes the command to Windows-1251 and writes it, reporting each failure through the platform,
 * then passes the listed line to onListed.
 */
#include "TurretLink.h"

#include "common/Cp1251.h"
#include "common/Platform.h"

namespace kv::turret {

TurretLink::TurretLink(std::function<QString()> portName)
    : portName_(std::move(portName))
{
}

bool TurretLink::open()
{
    // An unset name function or a blank name gives an empty name, which is reported as no port
    // chosen.
    const QString name = portName_ ? portName_().trimmed() : QString();
    QString why;
    if (!port_.open(name, kBaud, &why)) {
        platform().reportError(name.isEmpty() ? QStringLiteral("Не выбран порт")
                                              : QStringLiteral("Не удается открыть порт %1: %2").arg(name, why));
        return false;
    }
    port_.setDtrRts(false, false);
    return true;
}

void TurretLink::close()
{
    port_.close();
}

bool TurretLink::send(const QString& command)
{
    if (!port_.isOpen() && !open())
        return false;
    if (!port_.write(toCp1251(command))) {
        platform().reportError(QStringLiteral("Не удается записать в порт %1").arg(port_.devicePath()));
        return false;
    }
    if (onListed)
        onListed(QLatin1Char(' ') + command);
    return true;
}

} // namespace kv::turret
