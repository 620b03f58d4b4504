#pragma once
// The receiver's and the turret's serial line: opened exclusively (a second
// opener, in this or another process, fails while the first holds it),
// 8 data bits, no parity, 1 stop bit, no flow control.
//
// Port names: a name starting with "/" is a device path used as it is; "COMn"
// is the device that Settings.ini [Ports] COMn names, else /dev/ttyS(n-1).
#include <QByteArray>
#include <QString>
#include <memory>

class QSerialPort;

namespace kv {

// Resolves a port name to a device path. settingsPath is the Settings.ini to
// look up [Ports]; an empty path uses the current directory's Settings.ini.
QString serialDevicePath(const QString& portName, const QString& settingsPath = QString());

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens and sets up the line; on failure returns false with a reason
    // ("<device>: <why>", the system's cause in words a dealer can act on).
    bool open(const QString& portName, int baud, QString* error = nullptr,
              const QString& settingsPath = QString());
    // Where the last open failed: opening the device, or setting up a line
    // that opened (a speed refused, a device that is no serial line).
    enum class Failure { None, Open, Setup };
    Failure failure() const { return failure_; }
    bool isOpen() const;
    // What the line holds for us is bounded: when a program falls behind a
    // flooding device, the oldest bytes are dropped and the newest kept.
    static constexpr int kHoldBytes = 16384;

    // At most maxBytes, waiting at most timeoutMs for the first byte. Takes
    // in everything the line has brought first (keeping the newest
    // kHoldBytes), so what waits in the driver is never older than what the
    // program reads next.
    QByteArray read(int maxBytes, int timeoutMs = 10);
    // Bytes dropped since the last call, and the count restarted.
    qint64 takeDropped();
    // Bytes read from the line and not yet handed out.
    qint64 held() const;
    // Writes everything in one call; false when the line refused it.
    bool write(const QByteArray& bytes);
    // Sets the modem control lines (the turret wants both off).
    void setDtrRts(bool dtr, bool rts);
    void close();
    QString devicePath() const { return device_; }

private:
    std::unique_ptr<QSerialPort> port_;
    QString device_;
    int lockFd_ = -1;
    QByteArray held_;
    qint64 dropped_ = 0;
    Failure failure_ = Failure::None;
};

} // namespace kv
