/*
 * Implements the real platform and the switch that lets a test put its own in its place.
 * platform() hands out the installed replacement when one is set, otherwise a single
 * function-local instance. resolveProgram asks the platform in force for its program folder, so a
 * replaced platform also changes where programs are found. startProgram and runProgram both start
 * only what resolveProgram returns.
 */
#include "Platform.h"

#include "CpuLoad.h"
#include "X11Keys.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QApplication>

#include <cstdio>
#include <sys/stat.h>

namespace kv {
namespace {

Platform* g_replacement = nullptr;

Platform& realPlatform()
{
    static Platform p;
    return p;
}

} // namespace

Platform& platform()
{
    return g_replacement ? *g_replacement : realPlatform();
}

void setPlatform(Platform* replacement)
{
    g_replacement = replacement;
}

qint64 Platform::tickCount()
{
    // The timer starts on the first call and is shared by every instance, so ticks count from then
    // and the first value is about 0.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

QDateTime Platform::now()
{
    return QDateTime::currentDateTime();
}

void Platform::wait(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void Platform::processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

QString trustedProgramFolder(const QString& dir)
{
    struct stat st {};
    // stat follows links, so the folder a link points to is the one checked; group- or
    // world-writable folders are refused.
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH)))
        return {};
    return dir;
}

QString Platform::programFolder()
{
    if (!QCoreApplication::instance())
        return {};
    return trustedProgramFolder(QCoreApplication::applicationDirPath());
}

QString resolveProgram(const QString& program)
{
    QString name = program;
    // ".exe" is dropped in any letter case, so "Tool.EXE" and "Tool" name the same file; a name
    // that was only ".exe" resolves to nothing.
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    if (name.isEmpty())
        return {};
    auto executable = [](const QString& path) {
        const QFileInfo fi(path);
        return fi.isFile() && fi.isExecutable();
    };
    // A name with a slash is taken as a path, a relative one against the current directory, and is
    // not looked up further.
    if (name.contains(QLatin1Char('/')))
        return executable(name) ? QFileInfo(name).absoluteFilePath() : QString();
    const QString folder = platform().programFolder();
    if (!folder.isEmpty() && executable(QDir(folder).filePath(name)))
        return QDir(folder).filePath(name);
    return QStandardPaths::findExecutable(name);
}

bool Platform::startProgram(const QString& program, const QString& workDir, const QStringList& args)
{
    const QString exe = resolveProgram(program);
    if (exe.isEmpty())
        return false;
    return QProcess::startDetached(exe, args, workDir);
}

ProgramRun Platform::runProgram(const QString& program, const QString& workDir, const QStringList& args,
                                int timeoutMs)
{
    ProgramRun run;
    const QString exe = resolveProgram(program);
    if (exe.isEmpty())
        return run;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(workDir);
    p.start(exe, args);
    if (!p.waitForStarted())
        return run;
    run.started = true;
    run.finished = p.waitForFinished(timeoutMs);
    // On a timeout the process is killed and given a second to end; crashed and exitCode then keep
    // their defaults, false and -1.
    if (!run.finished) {
        p.kill();
        p.waitForFinished(1000);
    } else {
        run.crashed = p.exitStatus() == QProcess::CrashExit;
        run.exitCode = p.exitCode();
    }
    run.output = QString::fromLocal8Bit(p.readAll());
    return run;
}

bool Platform::copyFile(const QString& from, const QString& to)
{
    if (!QFileInfo(from).isFile())
        return false;
    // QFile::copy does not overwrite, so an existing target is removed first.
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::copy(from, to);
}

bool Platform::sendEscToWindowClass(const QString& className)
{
    // The receiver handles the key in its own time (X11 has no synchronous
    // send): give it a moment, as callers expect it handled on return.
    const bool sent = sendEscapeToX11Window(className);
    if (sent)
        wait(300);
    return sent;
}

bool Platform::windowClassExists(const QString& className)
{
    return x11WindowExists(className);
}

std::vector<int> Platform::processorLoad()
{
    // One sampler is shared by all callers, so each call measures from the previous call made
    // anywhere in the process.
    static CpuLoad load;
    return load.sample();
}

void Platform::reportError(const QString& text)
{
    // Shows a message box only in widget programs; console programs, and code running without an
    // application, write to standard error.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace kv
