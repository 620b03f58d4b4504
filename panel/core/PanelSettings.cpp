/*
 * Reads the launcher's options from Settings.ini and runs the configured power-off command. Every
 * call reads the file again, so a change made while the launcher runs counts on the next read.
 * switchOff turns the command's outcome into done, or a Russian or command-given reason.
 */
#include "PanelSettings.h"

#include "common/IniFile.h"
#include "common/InstallPath.h"
#include "common/Platform.h"

#include <QProcess>

namespace kv::panel {
namespace {

QString settingsPath(const QString& installDir)
{
    return installPath(installDir, u"\\Settings.ini");
}

} // namespace

bool shutDownOnClose(const QString& installDir)
{
    return IniFile(settingsPath(installDir)).readBool(u"Settings", u"ShutDown", false);
}

QStringList powerOffCommand(const QString& installDir)
{
    const QString text = IniFile(settingsPath(installDir))
                             .readString(u"Settings", u"PowerOffCommand", QString::fromUtf16(kDefaultPowerOff));
    // Splits the command the way QProcess does: blanks separate words and double quotes group
    // them.
    return QProcess::splitCommand(text);
}

PowerOff switchOff(const QString& installDir)
{
    QStringList command = powerOffCommand(installDir);
    if (command.isEmpty())
        return {false, QStringLiteral("команда выключения не задана ([Settings] PowerOffCommand)")};
    // The first word is the program, and the rest are passed as its arguments without a shell.
    const QString program = command.takeFirst();
    const ProgramRun run = platform().runProgram(program, installDir, command, kPowerOffAnswerMs);
    if (!run.started)
        return {false, QStringLiteral("команда не найдена: ") + program};
    // kPowerOffAnswerMs / 1000 shows the limit in whole seconds: 20 for 20000 ms.
    if (!run.finished)
        return {false, QStringLiteral("команда не ответила за %1 с: ").arg(kPowerOffAnswerMs / 1000) + program};
    if (!run.crashed && run.exitCode == 0)
        return {true, {}};
    QString said;
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Lines are scanned from the last, and the first that is not blank after trimming wins.
    // Example: output "Access denied\n  \n" splits into "Access denied" and "  "; "  " trims to
    // empty, so the reason is "Access denied".
    for (auto it = lines.crbegin(); it != lines.crend() && said.isEmpty(); ++it)
        said = it->trimmed();
    if (!said.isEmpty())
        return {false, said};
    // Without any output, the reason is that the program was interrupted, or its exit code.
    return {false, run.crashed ? program + QStringLiteral(" прервана") : program + QStringLiteral(": код завершения %1").arg(run.exitCode)};
}

} // namespace kv::panel
