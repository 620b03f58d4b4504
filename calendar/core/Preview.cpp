#include "Preview.h"

#include "CalendarPaths.h"
#include "FieldRegistry.h"
#include "common/IniFile.h"
#include "common/Platform.h"

#include <QDir>
#include <QFileInfo>

namespace kv::calendar {

bool StartPreview()
{
    const QString program = QStringLiteral("kvPreview.exe");
    // The preview reads [Fields] Current itself; only the track's presence is tested here.
    if (!QFileInfo(trackPath(FieldRegistry().currentNumber())).isFile())
        return false;
    const QString workDir = QDir::currentPath();
    if (resolveProgram(program, workDir).isEmpty())
        return false;
    IniFile(settingsPath()).writeString(u"Mode", u"Mode", QStringLiteral("Demo"));
    return platform().startProgram(program, workDir);
}

} // namespace kv::calendar
