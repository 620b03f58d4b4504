/*
 * Builds a receiver's command list from gps.ini and writes it to the port. configurationCommands
 * gathers the rate command, then the base and test commands of the receiver's section.
 * sendCommands encodes and writes them in that order, pausing kCommandPauseMs after each write.
 */
#include "ReceiverConfig.h"

#include "common/Platform.h"
#include "common/ReceiverCatalogue.h"
#include "common/SerialPort.h"

namespace kv::gps {

QStringList configurationCommands(const IniDocument& gpsIni, int current, const QString& rateLabel)
{
    QStringList out;
    if (current <= 0)
        return out;
    const QString rate = rateCommand(gpsIni, current, rateLabel);
    if (!rate.isEmpty())
        out << rate;
    const ReceiverType r = readReceiver(gpsIni, current);
    for (const QString& v : r.baseConfig)
        if (!v.isEmpty())
            out << v;
    for (const QString& v : r.testConfig)
        if (!v.isEmpty())
            out << v;
    return out;
}

bool sendCommands(SerialPort& port, const QStringList& values)
{
    for (const QString& value : values) {
        const std::optional<QByteArray> bytes = encodeCommand(value);
        // A value that fails to encode stops the loop, so later commands are never written.
        if (!bytes)
            return false;
        // A value that encodes to no bytes is skipped without writing or pausing.
        if (bytes->isEmpty())
            continue;
        port.write(*bytes);
        platform().wait(kCommandPauseMs);
    }
    return true;
}

} // namespace kv::gps
