#pragma once
// The configuration a receiver gets from its catalogue section: the rate
// command, then BASE_CONFIG[0..20], then TEST_CONFIG[0..20], empty ones
// skipped. Each command goes out in one write followed by a 100 ms pause,
// so the receiver is never handed more than about ten commands a second.
#include "common/IniFile.h"

#include <QString>
#include <QStringList>

namespace kv {
class SerialPort;
}

namespace kv::gps {

inline constexpr int kCommandPauseMs = 100;

// The command values of receiver `current` for the rate label shown, in the
// order they are sent; empty when current is 0 or below or has no section.
QStringList configurationCommands(const IniDocument& gpsIni, int current, const QString& rateLabel);

// Encodes and sends the values one by one. An invalid "#" value is not sent
// and ends the sending there: returns false. Write failures are ignored.
bool sendCommands(SerialPort& port, const QStringList& values);

} // namespace kv::gps
