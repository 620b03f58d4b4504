#pragma once
// The serial line to the turret: 9600 baud 8N1, DTR and RTS off. The program
// only writes; nothing is ever read back. A command opens the line first when
// it is closed; a line that cannot be opened is reported and the command is
// dropped (not written, not listed).
#include "common/SerialPort.h"

#include <QString>
#include <functional>

namespace kv::turret {

class TurretLink {
public:
    static constexpr int kBaud = 9600;

    // portName gives the name chosen on the settings page at the moment of opening.
    explicit TurretLink(std::function<QString()> portName);

    // Opens the line with the chosen name; reports a failure and returns false.
    bool open();
    void close();
    bool isOpen() const { return port_.isOpen(); }

    // Writes the command byte for byte (Windows-1251) in one write and lists
    // it; false when the line could not be opened or refused the bytes.
    bool send(const QString& command);

    // Called with every terminal line: a blank and the command.
    std::function<void(const QString&)> onListed;

private:
    std::function<QString()> portName_;
    SerialPort port_;
};

} // namespace kv::turret
