#include "SerialPort.h"

#include "InstallPath.h"
#include "IniFile.h"
#include "NumberForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv {

QString serialDevicePath(const QString& portName, const QString& settingsPath)
{
    const QString name = portName.trimmed();
    if (name.startsWith(QLatin1Char('/')))
        return name;
    if (name.size() > 3 && name.left(3).compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0) {
        const auto n = parseInteger(QStringView(name).mid(3));
        if (n && *n > 0) {
            const QString settings = settingsPath.isEmpty() ? installPath(u"\\Settings.ini") : settingsPath;
            const QString mapped = IniFile(settings).readString(u"Ports", QStringLiteral("COM%1").arg(*n), QString());
            if (!mapped.isEmpty())
                return mapped;
            return QStringLiteral("/dev/ttyS%1").arg(*n - 1);
        }
    }
    // Anything else is taken as a device name under /dev.
    return QStringLiteral("/dev/") + name;
}

namespace {

const QString kBusy = QStringLiteral("занят другой программой");

// The reason an open of the device failed, from the system's error.
QString openFailureReason(const QString& device, int error)
{
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return QStringLiteral("нет такого устройства");
    case EBUSY:
        return kBusy;
    case EACCES:
    case EPERM: {
        // The serial devices belong to a group (dialout on Debian): the
        // user who runs the programs must be a member of it.
        struct stat st {};
        const struct group* g = ::stat(QFile::encodeName(device).constData(), &st) == 0 ? ::getgrgid(st.st_gid) : nullptr;
        const QString group = g ? QString::fromLocal8Bit(g->gr_name) : QStringLiteral("dialout");
        return QStringLiteral("нет доступа: пользователь должен входить в группу %1").arg(group);
    }
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

speed_t speedOf(int baud)
{
    static constexpr std::array<std::pair<int, speed_t>, 25> speeds{{
        {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {2000000, B2000000},
    }};
    for (const auto& [b, s] : speeds)
        if (b == baud)
            return s;
    return B0;
}

// ---- lock files of other programs ----

// Where such programs put them: the system's lock folder first, the
// temporary folder when that one is not writable for them.
QStringList lockFolders()
{
    return {QStringLiteral("/var/lock"), QDir::tempPath()};
}

// LCK..<name>, the name without "/dev/" and with "/" as "_" (the form Qt's
// and other programs' serial layers use).
QString lockFileName(const QString& path)
{
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

struct LockOwner {
    qint64 pid = 0;
    QString program; // as the lock file names it; may be empty
};

// The process a lock file names: its first line (text, possibly padded);
// nothing for a file we cannot read or make sense of.
std::optional<LockOwner> lockOwner(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = f.read(4096).split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return LockOwner{pid, QString::fromLocal8Bit(lines.value(1).trimmed())};
}

// Whether the process still runs; a pid reused by another program (its
// name differs from the one the lock names) counts as gone.
bool processLives(const LockOwner& owner)
{
    if (::kill(pid_t(owner.pid), 0) != 0 && errno == ESRCH)
        return false;
    if (owner.program.isEmpty())
        return true;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(owner.pid));
    if (!comm.open(QIODevice::ReadOnly))
        return true;
    // The kernel keeps 15 characters of a program's name.
    const QString running = QString::fromLocal8Bit(comm.readAll().trimmed());
    return running.isEmpty() || QFileInfo(owner.program).fileName().left(15) == running;
}

} // namespace

QStringList serialLockFiles(const QString& devicePath)
{
    QStringList names{lockFileName(devicePath)};
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    if (!target.isEmpty() && !names.contains(lockFileName(target)))
        names << lockFileName(target);
    QStringList files;
    for (const QString& folder : lockFolders())
        for (const QString& name : names)
            files << folder + QLatin1Char('/') + name;
    return files;
}

SerialPort::SerialPort() = default;

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::open(const QString& portName, int baud, QString* error, const QString& settingsPath)
{
    close();
    device_ = serialDevicePath(portName, settingsPath);
    auto fail = [&](Failure stage, const QString& why) {
        failure_ = stage;
        if (error)
            *error = why;
        release();
        return false;
    };
    if (portName.trimmed().isEmpty())
        return fail(Failure::Open, QStringLiteral("не задано имя порта"));
    const QByteArray path = QFile::encodeName(device_);
    fd_ = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return fail(Failure::Open, QStringLiteral("%1: %2").arg(device_, openFailureReason(device_, errno)));
    if (!::isatty(fd_))
        return fail(Failure::Setup,
                    QStringLiteral("%1: не последовательный порт, скорость %2 не устанавливается").arg(device_).arg(baud));
    // Exclusive use across processes, also for root (whom the tty's own
    // exclusive mode does not stop); the kernel drops both with the process.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        return fail(Failure::Open, QStringLiteral("%1: %2").arg(device_, kBusy));
    QStringList takenOver;
    for (const QString& file : serialLockFiles(device_)) {
        const auto owner = lockOwner(file);
        if (!owner)
            continue;
        if (processLives(*owner)) {
            const QString who = owner->program.isEmpty() ? QStringLiteral("процесс %1").arg(owner->pid)
                                                         : QStringLiteral("%1, процесс %2").arg(owner->program).arg(owner->pid);
            return fail(Failure::Open, QStringLiteral("%1: %2 (%3)").arg(device_, kBusy, who));
        }
        // Removed when the folder lets us; one we may not remove (another
        // account's, in the sticky lock folder) no longer stands in the way.
        const bool removed = ::unlink(QFile::encodeName(file).constData()) == 0;
        const int why = errno;
        takenOver << QStringLiteral("%1 (процесс %2%3 завершился%4)")
                         .arg(file)
                         .arg(owner->pid)
                         .arg(owner->program.isEmpty() ? QString() : QStringLiteral(", ") + owner->program,
                              removed ? QString() : QStringLiteral("; файл не удалить: ") + systemError(why));
    }
    ::ioctl(fd_, TIOCEXCL);

    struct termios t {};
    const speed_t speed = speedOf(baud);
    if (::tcgetattr(fd_, &t) != 0)
        return fail(Failure::Setup, QStringLiteral("%1: не последовательный порт: %2").arg(device_, systemError(errno)));
    saved_ = std::make_unique<struct termios>(t);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With O_NONBLOCK, VMIN 1 makes an empty driver answer "try again" and
    // keeps 0 bytes for the end of the line (hang-up).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (baud <= 0 || speed == B0 || ::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0
        || ::tcsetattr(fd_, TCSANOW, &t) != 0) {
        const QString why = baud > 0 ? QStringLiteral("%1: скорость %2 бод (8N1) не принята").arg(device_).arg(baud)
                                     : QStringLiteral("%1: скорость не задана").arg(device_);
        return fail(Failure::Setup, why);
    }
    baud_ = baud;
    failure_ = Failure::None;
    if (QCoreApplication::instance()) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { drain(); });
    }
    if (!takenOver.isEmpty())
        lockNote_ = QStringLiteral("Порт %1: снята блокировка завершившейся программы: %2")
                        .arg(device_, takenOver.join(QStringLiteral(", ")));
    return true;
}

namespace {
// Reads of the driver's queue per call: enough to empty a pseudo-terminal's
// or a USB driver's queue behind a flood, bounded so a call always ends.
constexpr int kDrainReads = 64;
constexpr int kReadChunk = 4096;
} // namespace

bool SerialPort::drain()
{
    char chunk[kReadChunk];
    for (int i = 0; i < kDrainReads; ++i) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            held_.append(chunk, qsizetype(n));
            if (held_.size() > kHoldBytes) {
                const qsizetype drop = held_.size() - kHoldBytes;
                held_.remove(0, drop);
                dropped_ += drop;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // 0: the line hung up (a USB device gone); an error: the device failed.
        loseLine(n == 0 ? QStringLiteral("линия закрыта") : systemError(errno));
        return false;
    }
    return true;
}

QByteArray SerialPort::read(int maxBytes, int timeoutMs)
{
    if (!isOpen() || maxBytes <= 0)
        return {};
    if (held_.isEmpty()) {
        struct pollfd p {fd_, POLLIN, 0};
        int rc;
        do
            rc = ::poll(&p, 1, std::max(0, timeoutMs));
        while (rc < 0 && errno == EINTR);
        if (rc > 0 && (p.revents & POLLNVAL))
            loseLine(QStringLiteral("устройство закрыто"));
        else if (rc > 0)
            drain(); // data, or a hang-up the read tells apart
    } else {
        drain();
    }
    QByteArray out = held_.left(maxBytes);
    held_.remove(0, out.size());
    return out;
}

qint64 SerialPort::takeDropped()
{
    const qint64 d = dropped_;
    dropped_ = 0;
    return d;
}

bool SerialPort::write(const QByteArray& bytes)
{
    if (!isOpen())
        return false;
    // Onto the line within the time the line speed needs plus slack.
    const qint64 baud = qMax<qint64>(baud_, 300);
    const int limitMs = int(qMin<qint64>(5000, bytes.size() * 10000 / baud + 100));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            struct pollfd p {fd_, POLLOUT, 0};
            if (::poll(&p, 1, int(left.count())) < 0 && errno != EINTR)
                return false;
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                loseLine(QStringLiteral("линия закрыта"));
                return false;
            }
            continue;
        }
        loseLine(systemError(n < 0 ? errno : EIO));
        return false;
    }
    return true;
}

void SerialPort::setDtrRts(bool dtr, bool rts)
{
    if (!isOpen())
        return;
    const int d = TIOCM_DTR, r = TIOCM_RTS;
    ::ioctl(fd_, dtr ? TIOCMBIS : TIOCMBIC, &d);
    ::ioctl(fd_, rts ? TIOCMBIS : TIOCMBIC, &r);
}

void SerialPort::loseLine(const QString& why)
{
    release();
    lostReason_ = why;
}

void SerialPort::release()
{
    if (notifier_) {
        // Possibly inside its own signal (a hang-up seen by it): deleted
        // once that has returned.
        notifier_->setEnabled(false);
        QObject::disconnect(notifier_, nullptr, nullptr, nullptr);
        if (QCoreApplication::instance())
            notifier_->deleteLater();
        else
            delete notifier_;
        notifier_ = nullptr;
    }
    if (fd_ >= 0) {
        // A line that is gone refuses these; that changes nothing.
        ::ioctl(fd_, TIOCNXCL);
        if (saved_)
            ::tcsetattr(fd_, TCSANOW, saved_.get());
        ::close(fd_); // ends the flock too
        fd_ = -1;
    }
    saved_.reset();
}

void SerialPort::close()
{
    release();
    held_.clear();
    dropped_ = 0;
    lockNote_.clear();
    lostReason_.clear();
}

} // namespace kv
