#pragma once
// The receiver catalogue gps.ini: which receivers the unit works with, their
// output rates and the configuration commands each needs.
#include "IniFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace kv {

constexpr int kCommandSlots = 21; // BASE_CONFIG[0..20], TEST_CONFIG[0..20]

struct ReceiverType {
    int number = 0;                 // section number in gps.ini
    QString name;                   // NAME, trimmed
    QStringList rates;              // parsed FREQ list
    std::array<QString, kCommandSlots> baseConfig; // values as read (trimmed), empty = skipped
    std::array<QString, kCommandSlots> testConfig;
};

// FREQ: trimmed; empty gives no labels; otherwise split at every comma,
// items kept exactly as written. A missing key gives the one label "1".
QStringList parseFreqList(const std::optional<QString>& value);

// Reads receiver n (its section "n") of the catalogue.
ReceiverType readReceiver(const IniDocument& gpsIni, int number);

// Number of receivers described: [RECEIVER] COUNT, 0 when missing.
int receiverCount(const IniDocument& gpsIni);

// FREQ_CONFIG[label] of receiver n; empty when missing.
QString rateCommand(const IniDocument& gpsIni, int number, const QString& label);

// The command entries of receiver n that are longer than the INI reader
// takes, as "[n] KEY": the rate command of rateLabel, BASE_CONFIG and, with
// withTest, TEST_CONFIG. A cut command is not the one written (a cut "#"
// escape even stops the configuration), so each deserves a log line.
QStringList cutCommands(const IniDocument& gpsIni, int number, const QString& rateLabel, bool withTest);
// The log line for one entry of cutCommands.
QString cutCommandLine(const QString& entry);

// "#" escapes: each "#" and the two hexadecimal digits after it become one
// byte; every other character stands for itself. Returns nullopt when a "#"
// is followed by fewer than two characters or by a non-hexadecimal one.
std::optional<QByteArray> DecodeHexCommand(const QString& value);

// The bytes a command value puts on the line: "#" values trimmed and decoded
// with nothing appended, other values followed by CR LF. An empty value gives
// an empty array (nothing to send); an invalid "#" value gives nullopt.
std::optional<QByteArray> encodeCommand(const QString& value);

} // namespace kv
