/*
 * Lists USB serial devices under a device root and shortens port names for display. Stable by-id
 * names come first. The canonical paths they resolve to are remembered, so the plain ttyUSB and
 * ttyACM entries behind them are left out.
 */
#include "UsbPorts.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace kv::gps {

QStringList usbSerialPorts(const QString& devRoot)
{
    QStringList ports;
    QSet<QString> named; // devices a stable name points at
    const QDir byId(QDir(devRoot).filePath(QStringLiteral("serial/by-id")));
    for (const QFileInfo& fi : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!fi.exists())
            continue; // a link left behind by a device that is gone
        ports << fi.filePath();
        named.insert(fi.canonicalFilePath());
    }
    const QDir dev(devRoot);
    for (const QString& pattern : {QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}) {
        QStringList group;
        for (const QFileInfo& fi : dev.entryInfoList({pattern}, QDir::System | QDir::Files, QDir::Name)) {
            if (fi.exists() && !named.contains(fi.canonicalFilePath()))
                group << fi.filePath();
        }
        // ttyUSB2 before ttyUSB10.
        std::sort(group.begin(), group.end(), [](const QString& a, const QString& b) {
            // Shorter paths sort first; paths of equal length compare as plain strings.
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        ports << group;
    }
    return ports;
}

QString portCaption(const QString& portName)
{
    QString s = portName;
    // The longer prefix is tried first; otherwise a by-id name would keep "serial/by-id/".
    for (const QString& prefix : {QStringLiteral("/dev/serial/by-id/"), QStringLiteral("/dev/")}) {
        if (s.startsWith(prefix))
            return s.mid(prefix.size());
    }
    return s;
}

} // namespace kv::gps
