#pragma once
// Shared pieces of the kvGPS tests: an installation folder with a settings
// file that maps COM names to test devices, the far end of a serial line,
// NMEA sentences with their checksums, and a multipart body reader.
#include "support/Socat.h"
#include "support/TempDir.h"

#include "common/SerialPort.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace kv::gps::test {

// "$" + body + "*" + checksum + CR LF.
QByteArray nmea(const QByteArray& body);

// A Settings.ini for tests: [Ports] COM1..COM29 point to paths in the
// installation that do not exist, except those given, so no test ever
// touches a real port of the machine.
QByteArray portsSection(const std::vector<std::pair<int, QString>>& mapped);

// Reads from a port until `want` bytes came or nothing came for quietMs.
QByteArray drain(kv::SerialPort& port, qsizetype want = -1, int quietMs = 300);

// A serial line whose near end is COMn of the installation and whose far
// end the test holds as the receiver.
class ReceiverLine {
public:
    explicit ReceiverLine(const QString& dir);
    bool ready() const { return ready_; }
    QString nearDevice() const { return socat_.a(); }
    kv::SerialPort& receiver() { return receiver_; }
    QByteArray heard(qsizetype want = -1, int quietMs = 300) { return drain(receiver_, want, quietMs); }
    void send(const QByteArray& bytes) { receiver_.write(bytes); }
    // The receiver pulled out: the line hangs up and its device goes.
    void unplug()
    {
        receiver_.close();
        socat_.stop();
    }
    // Plugged back: a new line under the same device name.
    bool plugBack()
    {
        socat_.start();
        return socat_.ready() && receiver_.open(socat_.b(), 4800);
    }

private:
    kv::test::SocatPair socat_;
    kv::SerialPort receiver_;
    bool ready_ = false;
};

// Parts of a multipart/form-data body: headers block and value of each.
struct FormPart {
    QByteArray headers; // the header lines, CR LF separated, without the blank line
    QByteArray value;
};
std::vector<FormPart> multipartParts(const QByteArray& contentType, const QByteArray& body);

} // namespace kv::gps::test
