#pragma once
// While it lives, the error reports of the calendar's export and upload are
// collected instead of shown in a box: the synchronisation shows a failed
// field red in its list and goes on with the next one, unattended.
// Everything else goes to the platform that was in force.
#include "common/Platform.h"

#include <QStringList>

namespace kv::sync {

class ErrorCapture : public Platform {
public:
    ErrorCapture();
    ~ErrorCapture() override;
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    QStringList errors;

    qint64 tickCount() override { return outer_.tickCount(); }
    QDateTime now() override { return outer_.now(); }
    void wait(int ms) override { outer_.wait(ms); }
    void processEvents() override { outer_.processEvents(); }
    bool startProgram(const QString& program, const QString& workDir, const QStringList& args = {}) override
    {
        return outer_.startProgram(program, workDir, args);
    }
    ProgramRun runProgram(const QString& program, const QString& workDir, const QStringList& args, int timeoutMs) override
    {
        return outer_.runProgram(program, workDir, args, timeoutMs);
    }
    QString programFolder() override { return outer_.programFolder(); }
    bool copyFile(const QString& from, const QString& to) override { return outer_.copyFile(from, to); }
    bool sendEscToWindowClass(const QString& className) override { return outer_.sendEscToWindowClass(className); }
    bool windowClassExists(const QString& className) override { return outer_.windowClassExists(className); }
    std::vector<int> processorLoad() override { return outer_.processorLoad(); }
    void reportError(const QString& text) override { errors.push_back(text); }

private:
    Platform& outer_;
    Platform* installed_; // the platform in force before, put back at the end
};

} // namespace kv::sync
