#pragma once
// The one seam between the programs and the outside world: clocks and waits,
// letting window events run, starting other programs, other programs'
// windows, processor load and error reports. Programs use the real platform;
// tests install their own (fake clock, recorded starts and errors), so no
// test waits real seconds and no test hangs on a message box.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace kv {

// What became of a program run to its end (Platform::runProgram).
struct ProgramRun {
    bool started = false;  // found and started
    bool finished = false; // ended within the time allowed
    bool crashed = false;  // ended by a signal
    int exitCode = -1;
    QString output;        // what it wrote, standard output and error together
};

class Platform {
public:
    virtual ~Platform() = default;

    // Milliseconds since an arbitrary start, monotonic.
    virtual qint64 tickCount();
    // Local date and time of the cab.
    virtual QDateTime now();
    QDate today() { return now().date(); }
    // Blocks the calling program for ms milliseconds (screen not painted).
    virtual void wait(int ms);
    // Lets pending window events (paints, timers, input) run, then returns.
    virtual void processEvents();

    // Starts a program detached, with a working directory. A name "X.exe"
    // means the executable X, found as resolveProgram finds it. False when
    // it did not start.
    virtual bool startProgram(const QString& program, const QString& workDir, const QStringList& args = {});
    // Runs a program (found as resolveProgram finds it) in workDir, waits
    // for its end at most timeoutMs and ends it when it takes longer.
    virtual ProgramRun runProgram(const QString& program, const QString& workDir, const QStringList& args,
                                  int timeoutMs);
    // The folder the suite's programs are taken from: the running program's
    // own (the package's folder, or the build's), but none when others than
    // its owner may write it (a copy running from the installation folder,
    // as kvSync_ does): a program the operators' group could have put there
    // is never started.
    virtual QString programFolder();
    // Copies a file, replacing the target. False on failure.
    virtual bool copyFile(const QString& from, const QString& to);
    // Sends the Esc key-down to the top-level window whose class is
    // className (X11 WM_CLASS) and allows it 300 ms to handle the key.
    // False when there is no such window.
    virtual bool sendEscToWindowClass(const QString& className);
    // Whether a top-level window of that class (X11 WM_CLASS) exists.
    virtual bool windowClassExists(const QString& className);
    // Load of each processor in percent since the previous call.
    virtual std::vector<int> processorLoad();
    // The platform's standard error box: a modal message in the programs.
    virtual void reportError(const QString& text);
};

// The platform in force; the real one unless a test installed its own.
Platform& platform();
// Installs a replacement (not owned); nullptr restores the real platform.
void setPlatform(Platform* replacement);

// dir, unless it is missing or others than its owner may write it.
QString trustedProgramFolder(const QString& dir);

// Resolves "X.exe" or "X" to the executable that startProgram would run:
// a path as it is; a name in the program folder, else on PATH (the
// package's commands). Never in the working directory, the installation
// folder, which every operator may write. Empty when there is none.
QString resolveProgram(const QString& program);

} // namespace kv
