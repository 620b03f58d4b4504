#include "SerialPort.h"

#include "InstallPath.h"
#include "IniFile.h"
#include "NumberForm.h"

#include <QFileInfo>
#include <QSerialPort>

#include <sys/file.h>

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

bool SerialPort::open(const QString& portName, int baud, QString* error, const QString& settingsPath)
{
    close();
    device_ = serialDevicePath(portName, settingsPath);
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        port_.reset();
        return false;
    };
    if (portName.trimmed().isEmpty())
        return fail(QStringLiteral("no port name"));
    if (!QFileInfo::exists(device_))
        return fail(QStringLiteral("%1: no such device").arg(device_));

    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(QFileInfo(device_).absoluteFilePath());
    // Qt's own buffer would grow without limit behind a slow reader.
    port_->setReadBufferSize(kHoldBytes);
    if (!port_->open(QIODevice::ReadWrite))
        return fail(QStringLiteral("%1: %2").arg(device_, port_->errorString()));
    // Exclusive use across processes, also for root (whom the tty's own
    // exclusive mode does not stop).
    if (::flock(int(port_->handle()), LOCK_EX | LOCK_NB) != 0) {
        port_->close();
        return fail(QStringLiteral("%1: in use by another program").arg(device_));
    }
    const bool ok = baud > 0 && port_->setBaudRate(baud) && port_->setDataBits(QSerialPort::Data8)
        && port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop)
        && port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        const QString why = QStringLiteral("%1: cannot set %2 baud 8N1").arg(device_).arg(baud);
        port_->close();
        return fail(why);
    }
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
