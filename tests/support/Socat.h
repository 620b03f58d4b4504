#pragma once
// A real serial line for tests: socat joins two pseudo-terminals and
// publishes them as symlinks in a folder. stop() closes the line as a
// receiver pulled out does (both ends hang up, the links go); start() makes
// a new one under the same names, as the receiver plugged back in.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>

namespace kv::test {

class SocatPair {
public:
    // Links a and b are created in dir.
    explicit SocatPair(const QString& dir)
        : a_(dir + "/ttyA")
        , b_(dir + "/ttyB")
    {
        start();
    }
    ~SocatPair() { stop(); }
    void start()
    {
        proc_.start(QStringLiteral("socat"),
                    {QStringLiteral("pty,raw,echo=0,link=") + a_, QStringLiteral("pty,raw,echo=0,link=") + b_});
        proc_.waitForStarted(5000);
        // socat needs a moment to create the links; poll instead of sleeping blindly.
        for (int i = 0; i < 500 && !ready(); ++i)
            QThread::msleep(5);
    }
    void stop()
    {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            proc_.waitForFinished(2000);
        }
        QFile::remove(a_);
        QFile::remove(b_);
    }
    bool ready() const { return QFileInfo::exists(a_) && QFileInfo::exists(b_); }
    QString a() const { return a_; }
    QString b() const { return b_; }

private:
    QString a_, b_;
    QProcess proc_;
};

} // namespace kv::test
