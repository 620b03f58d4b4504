#include "FormPlacement.h"

#include "CalendarPaths.h"
#include "common/IniFile.h"

namespace kv::calendar {

QPoint formPosition(const QRect& screen, const QSize& form, bool bigButtons)
{
    const int kept = bigButtons ? 260 : 160; // pixels
    // Integer division truncates towards zero, as the placement rule does.
    return {screen.x() + (screen.width() - kept - form.width()) / 2, screen.y() + (screen.height() - form.height()) / 2};
}

bool readBigButtons()
{
    return IniFile(settingsPath()).readBool(u"Settings", u"BigButtons", false);
}

} // namespace kv::calendar
