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
    // The preview is one of the installation's programs: it must be in the
    // installation folder (the package links it there), not merely somewhere
    // the system would find a program of that name.
    const QString workDir = QDir::currentPath();
    const QString found = resolveProgram(program, workDir);
    if (found.isEmpty() || QFileInfo(found).absolutePath() != QFileInfo(workDir).absoluteFilePath())
        return false;
    IniFile(settingsPath()).writeString(u"Mode", u"Mode", QStringLiteral("Demo"));
    return platform().startProgram(program, workDir);
}

} // namespace kv::calendar
