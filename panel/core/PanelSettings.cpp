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
    return QProcess::splitCommand(text);
}

bool switchOff(const QString& installDir)
{
    QStringList command = powerOffCommand(installDir);
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    return platform().startProgram(program, installDir, command);
}

} // namespace kv::panel
