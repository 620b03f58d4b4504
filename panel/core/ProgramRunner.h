#pragma once
// The one program the launcher runs at a time, started in the installation
// folder; finished() tells the launcher to come back. A program still
// running when the launcher ends goes on (kvHelp closes the launcher and
// then starts the synchronisation), so the runner never kills it.
#include <QObject>
#include <QString>

class QProcess;

namespace kv::panel {

class ProgramRunner : public QObject {
    Q_OBJECT
public:
    explicit ProgramRunner(QString installDir, QObject* parent = nullptr);
    ~ProgramRunner() override;

    // Starts program ("kvWork") unless one runs. False when one runs or it
    // could not be started (missing, not executable).
    bool start(const QString& program);
    bool running() const { return process_ != nullptr; }
    QString program() const { return program_; }

signals:
    void finished(const QString& program);

private:
    QString installDir_;
    QString program_;
    QProcess* process_ = nullptr;
};

} // namespace kv::panel
