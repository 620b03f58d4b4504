#include "SyncStart.h"

#include "common/IniFile.h"
#include "common/InstallPath.h"
#include "common/Platform.h"

namespace kv::help {

QString programFile(const QString& installDir, QStringView exeName)
{
    QString name = exeName.toString();
#ifndef Q_OS_WIN
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
#endif
    return installPath(installDir, QString(QLatin1Char('\\') + name));
}

void startSynchronisation(const QString& installDir)
{
    const IniFile settings(installPath(installDir, u"\\Settings.ini"));
    const bool shutDown = settings.readBool(u"Settings", u"ShutDown", false);
    settings.writeBool(u"Settings", u"ShutDown", false);

    platform().sendEscToWindowClass(QString::fromUtf16(kLauncherWindowClass));

    settings.writeBool(u"Settings", u"ShutDown", shutDown);

    // The copy is made anew each time from the suite's own kvSync, never
    // from a file in the installation folder, which every operator may write.
    const QString copy = programFile(installDir, u"kvSync_.exe");
    platform().copyFile(resolveProgram(QStringLiteral("kvSync.exe")), copy);
    platform().startProgram(copy, installDir);
}

} // namespace kv::help
