#include "ProgramRunner.h"

#include "common/Platform.h"

#include <QProcess>

namespace kv::panel {

ProgramRunner::ProgramRunner(QString installDir, QObject* parent)
    : QObject(parent)
    , installDir_(std::move(installDir))
{
}

ProgramRunner::~ProgramRunner()
{
    // Destroying a QProcess kills its program: let a running one outlive the
    // launcher instead (its output goes to the launcher's own channels, so
    // no pipe breaks when the launcher is gone).
    if (process_) {
        process_->disconnect(this);
        process_->setParent(nullptr);
    }
}

bool ProgramRunner::start(const QString& program)
{
    if (process_)
        return false;
    const QString exe = resolveProgram(program);
    if (exe.isEmpty())
        return false;
    auto* p = new QProcess(this);
    p->setProgram(exe);
    p->setWorkingDirectory(installDir_);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->setInputChannelMode(QProcess::ForwardedInputChannel);
    p->start();
    if (!p->waitForStarted()) {
        delete p;
        return false;
    }
    process_ = p;
    program_ = program;
    connect(p, &QProcess::finished, this, [this, p] {
        p->deleteLater();
        process_ = nullptr;
        emit finished(program_);
    });
    return true;
}

} // namespace kv::panel
