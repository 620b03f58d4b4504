/*
 * Reads the help window's two flags from the settings file and places the window.
 */
#include "HelpSettings.h"

#include "common/IniFile.h"

#include <algorithm>

namespace kv::help {

HelpSettings readHelpSettings(const QString& settingsPath)
{
    const IniDocument ini = IniFile(settingsPath).load();
    HelpSettings s;
    s.debug = ini.readBool(u"Mode", u"Debug", false);
    s.bigButtons = ini.readBool(u"Settings", u"BigButtons", false);
    return s;
}

QRect helpWindowRect(QSize screen, bool bigButtons)
{
    const int freeStrip = bigButtons ? 260 : 160; // px
    // Example: a 1024 x 768 screen with big buttons gives 764 x 768; a screen narrower than the
    // strip gives width 0.
    return QRect(0, 0, std::max(0, screen.width() - freeStrip), screen.height());
}

} // namespace kv::help
