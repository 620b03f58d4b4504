#pragma once
// The receiver's and the turret's serial line: opened exclusively (a second
// opener, in this or another process, fails while the first holds it),
// 8 data bits, no parity, 1 stop bit, no flow control.
//
// The exclusion is held by the kernel (a flock on the device and the tty's
// exclusive mode), so it ends with the process however the process ends: a
// killed program leaves nothing behind that would keep the port "busy".
// Lock files other serial programs leave (LCK..<name> in /var/lock) are
// honoured while their process lives and taken over once it is gone.
//
// A line that hangs up or fails (a USB receiver pulled out, a closed
// pseudo-terminal) is closed at once and reported as lost: the caller opens
// it again by name, and a /dev/serial/by-id name then finds the device again
// under whatever node the system gave it.
//
// Port names: a name starting with "/" is a device path used as it is; "COMn"
// is the device that Settings.ini [Ports] COMn names, else /dev/ttyS(n-1).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;
struct termios;

namespace kv {

// Resolves a port name to a device path. settingsPath is the Settings.ini to
// look up [Ports]; an empty path uses the current directory's Settings.ini.
QString serialDevicePath(const QString& portName, const QString& settingsPath = QString());

// The lock files of the UUCP convention another program would leave for
// this device path (the name as given and the device it leads to).
QStringList serialLockFiles(const QString& devicePath);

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
    // After a successful open: the lock file of a process that no longer
    // exists which the open took over, in words for the log; else empty.
    const QString& lockNote() const { return lockNote_; }
    bool isOpen() const { return fd_ >= 0; }
    // The line hung up or failed while open (device gone): it has been
    // closed. Cleared by the next open or close.
    bool lost() const { return !lostReason_.isEmpty(); }
    const QString& lostReason() const { return lostReason_; }
    // What the line holds for us is bounded: when a program falls behind a
    // flooding device, the oldest bytes are dropped and the newest kept.
    // With an event loop running, the line is also taken in whenever it
    // brings bytes (also while the program is held up in a redraw or a
    // message box), so the driver never holds old data back.
    static constexpr int kHoldBytes = 16384;

    // At most maxBytes, waiting at most timeoutMs for the first byte. Takes
    // in everything the line has brought first (keeping the newest
    // kHoldBytes), so what waits in the driver is never older than what the
    // program reads next. Bytes that came before a hang-up are still
    // returned; lost() tells of the hang-up.
    QByteArray read(int maxBytes, int timeoutMs = 10);
    // Bytes dropped since the last call, and the count restarted.
    qint64 takeDropped();
    // Bytes read from the line and not yet handed out.
    qint64 held() const { return held_.size(); }
    // Writes everything in one call; false when the line refused it.
    bool write(const QByteArray& bytes);
    // Sets the modem control lines (the turret wants both off).
    void setDtrRts(bool dtr, bool rts);
    void close();
    QString devicePath() const { return device_; }

private:
    // Takes in what the driver holds; false when the line hung up or failed.
    bool drain();
    void loseLine(const QString& why);
    void release();

    int fd_ = -1;
    int baud_ = 0;
    std::unique_ptr<struct termios> saved_; // the line's settings before ours
    QSocketNotifier* notifier_ = nullptr;   // takes the line in from the event loop
    QString device_;
    QByteArray held_;
    qint64 dropped_ = 0;
    Failure failure_ = Failure::None;
    QString lockNote_;
    QString lostReason_;
};

} // namespace kv
