#pragma once
// The GNSS simulator on a pseudo-terminal, for the end-to-end tests.
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

namespace kv::work::test {

class SimProcess {
public:
    // Starts gnss-sim --pty link with the given options; waits for the link.
    SimProcess(const QString& link, const QStringList& options)
    {
#ifdef KV_GNSS_SIM
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(QStringLiteral(KV_GNSS_SIM), QStringList({"--pty", link}) + options);
        proc_.waitForStarted(5000);
        for (int i = 0; i < 400 && !QFileInfo::exists(link); ++i)
            QThread::msleep(5);
        ready_ = QFileInfo::exists(link) && proc_.state() == QProcess::Running;
#else
        (void)link;
        (void)options;
#endif
    }
    ~SimProcess() { stop(); }
    void stop()
    {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            if (!proc_.waitForFinished(3000)) {
                proc_.kill();
                proc_.waitForFinished(1000);
            }
        }
    }
    bool ready() const { return ready_; }
    // Whether it still runs (asked without an event loop, which is what
    // would otherwise notice its end).
    bool running() { return proc_.state() != QProcess::NotRunning && !proc_.waitForFinished(0); }

private:
    QProcess proc_;
    bool ready_ = false;
};

} // namespace kv::work::test
