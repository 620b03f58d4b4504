/*
 * Builds what the kvGPS tests feed in and reads what comes out: checksummed NMEA sentences, a
 * [Ports] settings section, a read loop that waits for silence on a serial port, a receiver line
 * over a socat pair, and a multipart/form-data splitter. main sets the Qt platform and runs every
 * Google Test case inside one QApplication.
 */
#include "GpsTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kv::gps::test {

QByteArray nmea(const QByteArray& body)
{
    // The checksum is the XOR of every body byte, printed in upper-case hex and padded to two
    // digits: a body whose bytes XOR to 0x0A ends "*0A".
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

QByteArray portsSection(const std::vector<std::pair<int, QString>>& mapped)
{
    QByteArray out = "[Ports]\r\n";
    // Every number from 1 to 29 gets a line; a mapped pair only replaces the default path, and if
    // a number is mapped twice the later pair wins because the inner loop does not stop at the
    // first match.
    for (int n = 1; n <= 29; ++n) {
        QString device = QStringLiteral("/nonexistent/kvgps-test/COM%1").arg(n);
        for (const auto& [k, path] : mapped)
            if (k == n)
                device = path;
        out += "COM" + QByteArray::number(n) + "=" + device.toUtf8() + "\r\n";
    }
    return out;
}

QByteArray drain(kv::SerialPort& port, qsizetype want, int quietMs)
{
    QByteArray got;
    QElapsedTimer quiet;
    quiet.start();
    // With a negative want, only silence ends the loop; the timer restarts on any bytes, so it
    // measures quiet time, not total time.
    while (quiet.elapsed() < quietMs && (want < 0 || got.size() < want)) {
        const QByteArray more = port.read(4096, 20);
        if (!more.isEmpty()) {
            got += more;
            quiet.restart();
        }
    }
    return got;
}

ReceiverLine::ReceiverLine(const QString& dir)
    : socat_(dir)
{
    // The far end b is opened here as the receiver; the near end a is left for the code under
    // test, and ready_ is true only when both steps succeed.
    ready_ = socat_.ready() && receiver_.open(socat_.b(), 4800);
}

std::vector<FormPart> multipartParts(const QByteArray& contentType, const QByteArray& body)
{
    std::vector<FormPart> parts;
    const qsizetype b = contentType.indexOf("boundary=");
    if (b < 0)
        return parts;
    // "boundary=" is 9 characters; a quoted value such as boundary="xyz" is cut to xyz between the
    // quotes.
    QByteArray boundary = contentType.mid(b + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        // "--" straight after a delimiter marks the closing delimiter, so no part follows.
        if (body.mid(at, 2) == "--")
            break;
        at += 2; // CR LF after the delimiter
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        if (next < 0)
            break;
        const QByteArray part = body.mid(at, next - at);
        const qsizetype blank = part.indexOf("\r\n\r\n");
        parts.push_back({part.left(blank), part.mid(blank + 4)});
        // Skipping only the CR LF puts at on the next delimiter, which the loop then steps over.
        at = next + 2;
    }
    return parts;
}

} // namespace kv::gps::test

int main(int argc, char** argv)
{
    // The variable must be set before QApplication is built, since that is when the platform is
    // chosen; a value already in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
