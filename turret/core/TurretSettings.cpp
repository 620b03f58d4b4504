/*
 * Reads the bench's two [Turret] settings from an INI file and falls back to built-in defaults for
 * keys that are missing or empty. It also works out where the control screen sits on a display of
 * a given size.
 */
#include "TurretSettings.h"

#include "common/IniFile.h"

#include <algorithm>

namespace kv::turret {

QString defaultFrameFile()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\cam.bmp");
#else
    return QStringLiteral("/tmp/cam.bmp");
#endif
}

TurretSettings readTurretSettings(const QString& settingsPath)
{
    const IniDocument ini = IniFile(settingsPath).load();
    TurretSettings s;
    // An empty code would open the bench to anyone: treat it as unset.
    s.accessCode = ini.readString(u"Turret", u"AccessCode", QString());
    if (s.accessCode.isEmpty())
        s.accessCode = QString::fromUtf16(kDefaultAccessCode);
    s.frameFile = ini.readString(u"Turret", u"FrameFile", QString());
    if (s.frameFile.isEmpty())
        s.frameFile = defaultFrameFile();
    return s;
}

QRect controlScreenRect(QSize screen)
{
    const int w = std::min(screen.width(), 1024);
    const int h = std::min(screen.height(), 600);
    // Centring example: a 1280 x 720 screen gives w 1024, h 600 and origin (128, 60). A screen
    // within the limits gives its own size at (0, 0).
    return QRect((screen.width() - w) / 2, (screen.height() - h) / 2, w, h);
}

} // namespace kv::turret
