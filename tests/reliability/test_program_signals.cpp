// The programs that hold a serial port, as real processes: SIGINT and SIGTERM
// end them the way their own exit does (exit status 0, not death by the
// signal), and afterwards the port is free, with no lock left behind. They
// are started with SIGINT ignored, as a shell leaves it for a program it
// starts in the background (the kiosk's session does).
#include "support/Socat.h"
#include "support/TempDir.h"

#include "common/SerialPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

bool within(int ms, const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The process has the device open (one of its descriptors leads to it).
bool holdsDevice(qint64 pid, const QString& device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

// The process has its own handler for the signal (the kernel's SigCgt mask).
bool catches(qint64 pid, int sig)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// One program, one signal. A failed check ends this case only.
void endsCleanlyOn(const char* program, bool holdsPort, int sig)
{
    kv::test::TempInstall install;
    kv::test::SocatPair line(install.path());
    ASSERT_TRUE(line.ready());
    install.write(QStringLiteral("Settings.ini"), "[CommPort]\r\nPort=" + line.a().toUtf8() + "\r\nBaudRate=4800\r\n");
    // Whatever this case finds, it leaves no lock file behind in the
    // machine's lock folder.
    struct Sweep {
        QString device;
        ~Sweep()
        {
            for (const QString& f : kv::serialLockFiles(device))
                QFile::remove(f);
        }
    } sweep{line.a()};

    QProcess p;
    p.setWorkingDirectory(install.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setChildProcessModifier([] { ::signal(SIGINT, SIG_IGN); });
    p.start(QStringLiteral(KV_BIN_DIR "/") + QLatin1String(program), {});
    ASSERT_TRUE(p.waitForStarted());
    const qint64 pid = p.processId();
    if (holdsPort) {
        ASSERT_TRUE(within(20000, [&] { return holdsDevice(pid, line.a()); })) << "never opened its port";
    }
    // Its handlers are in place once it runs (one without handlers gets the
    // signal anyway, after a while, and shows what it does with it).
    EXPECT_TRUE(within(5000, [&] { return catches(pid, SIGTERM) || p.state() != QProcess::Running; }))
        << "no handler for SIGTERM";
    ASSERT_EQ(p.state(), QProcess::Running);
    QThread::msleep(300); // into its event loop

    ASSERT_EQ(::kill(pid_t(pid), sig), 0);
    const bool ended = p.waitForFinished(20000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still running 20 s after the signal";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
    EXPECT_EQ(p.exitCode(), 0);

    for (const QString& f : kv::serialLockFiles(line.a()))
        EXPECT_FALSE(QFile::exists(f)) << "lock left: " << f.toStdString();
    kv::SerialPort port;
    QString why;
    EXPECT_TRUE(port.open(line.a(), 4800, &why)) << why.toStdString();
    EXPECT_TRUE(port.lockNote().isEmpty()) << port.lockNote().toStdString();
}

} // namespace

TEST(ProgramSignals, EndCleanlyAndReleaseThePort)
{
    struct Case {
        const char* program;
        bool holdsPort; // at start, without a touch (panTiltBench opens its line on the operator's command)
    };
    for (const Case c : {Case{"kvGPS", true}, Case{"kvWork", true}, Case{"panTiltBench", false}}) {
        for (const int sig : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(c.program) + (sig == SIGINT ? " SIGINT" : " SIGTERM"));
            endsCleanlyOn(c.program, c.holdsPort, sig);
        }
    }
}
