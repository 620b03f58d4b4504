#include "SerialPort.h"

#include "InstallPath.h"
#include "IniFile.h"
#include "NumberForm.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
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

SerialPort::SerialPort() = default;

SerialPort::~SerialPort()
{
    close();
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

} // namespace

bool SerialPort::open(const QString& portName, int baud, QString* error, const QString& settingsPath)
{
    close();
    device_ = serialDevicePath(portName, settingsPath);
    auto fail = [&](Failure stage, const QString& why) {
        failure_ = stage;
        if (error)
            *error = why;
        port_.reset();
        return false;
    };
    if (portName.trimmed().isEmpty())
        return fail(Failure::Open, QStringLiteral("не задано имя порта"));
    if (!QFileInfo::exists(device_))
        return fail(Failure::Open, QStringLiteral("%1: %2").arg(device_, openFailureReason(device_, ENOENT)));

    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(QFileInfo(device_).absoluteFilePath());
    // Qt's own buffer would grow without limit behind a slow reader.
    port_->setReadBufferSize(kHoldBytes);
    if (!port_->open(QIODevice::ReadWrite)) {
        // The port layer's error lumps causes together: open the device
        // plainly to learn the system's own reason.
        const int fd = ::open(QFile::encodeName(device_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return fail(Failure::Open, QStringLiteral("%1: %2").arg(device_, openFailureReason(device_, errno)));
        const bool tty = ::isatty(fd);
        ::close(fd);
        if (!tty)
            return fail(Failure::Setup, QStringLiteral("%1: не последовательный порт, скорость %2 не устанавливается")
                                            .arg(device_)
                                            .arg(baud));
        // It opens, yet not for the port layer: its lock is held elsewhere.
        return fail(Failure::Open, QStringLiteral("%1: %2").arg(device_, kBusy));
    }
    // Exclusive use across processes, also for root (whom the tty's own
    // exclusive mode does not stop).
    if (::flock(int(port_->handle()), LOCK_EX | LOCK_NB) != 0) {
        port_->close();
        return fail(Failure::Open, QStringLiteral("%1: %2").arg(device_, kBusy));
    }
    const bool ok = baud > 0 && port_->setBaudRate(baud) && port_->setDataBits(QSerialPort::Data8)
        && port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop)
        && port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        const QString why = baud > 0 ? QStringLiteral("%1: скорость %2 бод (8N1) не принята").arg(device_).arg(baud)
                                     : QStringLiteral("%1: скорость не задана").arg(device_);
        port_->close();
        return fail(Failure::Setup, why);
    }
    failure_ = Failure::None;
    return true;
}

bool SerialPort::isOpen() const
{
    return port_ && port_->isOpen();
}

namespace {
// Rounds of taking in what the driver holds per read: enough to empty a
// pseudo-terminal's or a USB driver's queue behind a flood in one call.
constexpr int kDrainRounds = 8;
} // namespace

QByteArray SerialPort::read(int maxBytes, int timeoutMs)
{
    if (!isOpen() || maxBytes <= 0)
        return {};
    if (held_.isEmpty() && port_->bytesAvailable() == 0)
        port_->waitForReadyRead(timeoutMs);
    for (int round = 0; round < kDrainRounds; ++round) {
        held_ += port_->readAll();
        if (held_.size() > kHoldBytes) {
            const qsizetype drop = held_.size() - kHoldBytes;
            held_.remove(0, drop);
            dropped_ += drop;
        }
        if (!port_->waitForReadyRead(0))
            break;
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

qint64 SerialPort::held() const
{
    return held_.size() + (isOpen() ? port_->bytesAvailable() : 0);
}

bool SerialPort::write(const QByteArray& bytes)
{
    if (!isOpen())
        return false;
    if (port_->write(bytes) != bytes.size())
        return false;
    // Push it onto the line; allow the time the line speed needs plus slack.
    const qint64 baud = qMax<qint64>(port_->baudRate(), 300);
    const int ms = int(qMin<qint64>(5000, bytes.size() * 10000 / baud + 100));
    while (port_->bytesToWrite() > 0)
        if (!port_->waitForBytesWritten(ms))
            return false;
    return true;
}

void SerialPort::setDtrRts(bool dtr, bool rts)
{
    if (!isOpen())
        return;
    port_->setDataTerminalReady(dtr);
    port_->setRequestToSend(rts);
}

void SerialPort::close()
{
    held_.clear();
    dropped_ = 0;
    if (port_) {
        if (port_->isOpen())
            port_->close();
        port_.reset();
    }
}

} // namespace kv
