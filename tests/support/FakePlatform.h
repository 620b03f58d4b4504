#pragma once
// A platform for tests: a clock that only moves when told (waits advance it
// at once), recorded program starts, copies, key messages and error reports,
// the suite's program folder a test chooses.
#include "common/Platform.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kv::test {

class FakePlatform : public Platform {
public:
    struct Start {
        QString program;
        QString workDir;
        QStringList args;
    };

    FakePlatform() { setPlatform(this); }
    ~FakePlatform() override { setPlatform(nullptr); }

    qint64 tickCount() override
    {
        ticks += tickStep; // a clock that runs as the program reads it, when asked for
        return ticks;
    }
    QDateTime now() override { return clock.addMSecs(ticks); }
    void wait(int ms) override
    {
        waits.push_back(ms);
        if (ms > 0)
            ticks += ms;
        if (onWait)
            onWait(ms);
    }
    void processEvents() override
    {
        ++eventRuns;
        if (onProcessEvents)
            onProcessEvents();
    }
    bool startProgram(const QString& program, const QString& workDir, const QStringList& args = {}) override
    {
        starts.push_back({program, workDir, args});
        return startResult;
    }
    ProgramRun runProgram(const QString& program, const QString& workDir, const QStringList& args, int timeoutMs) override
    {
        starts.push_back({program, workDir, args});
        runTimeouts.push_back(timeoutMs);
        return realRuns ? Platform::runProgram(program, workDir, args, timeoutMs) : runResult;
    }
    QString programFolder() override { return programDir; }
    bool copyFile(const QString& from, const QString& to) override
    {
        copies.push_back({from, to});
        return realCopies ? Platform::copyFile(from, to) : copyResult;
    }
    bool sendEscToWindowClass(const QString& className) override
    {
        escapes.push_back(className);
        if (onEscape)
            onEscape(className);
        return escapeResult;
    }
    bool windowClassExists(const QString& className) override { return windowClasses.contains(className); }
    std::vector<int> processorLoad() override { return load; }
    void reportError(const QString& text) override
    {
        errors.push_back(text);
        if (onError)
            onError(text);
    }

    void advance(qint64 ms) { ticks += ms; }

    // State a test sets or reads.
    QDateTime clock{QDate(2026, 12, 11), QTime(9, 5, 7), Qt::UTC}; // now() at tick 0
    qint64 ticks = 0;
    qint64 tickStep = 0; // ms added at every tickCount()
    std::vector<int> waits;
    int eventRuns = 0;
    std::vector<Start> starts;
    bool startResult = true;
    QString programDir; // where resolveProgram finds the suite's programs; none by default
    ProgramRun runResult{true, true, false, 0, {}}; // what every runProgram gives: started, ended with 0
    bool realRuns = false; // runProgram runs the program for real (and still records it)
    std::vector<int> runTimeouts;
    std::vector<std::pair<QString, QString>> copies;
    bool copyResult = true;
    bool realCopies = false;
    std::vector<QString> escapes;
    bool escapeResult = true;
    QStringList windowClasses; // windows that windowClassExists finds
    std::vector<int> load{0};
    std::vector<QString> errors;
    std::function<void(int)> onWait;
    std::function<void()> onProcessEvents;
    std::function<void(const QString&)> onEscape;
    std::function<void(const QString&)> onError;
};

} // namespace kv::test
