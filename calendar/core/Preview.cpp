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
    // The preview is one of the suite's programs: it must be in the suite's
    // program folder, not merely somewhere the system would find a program
    // of that name.
    const QString workDir = QDir::currentPath();
    const QString folder = platform().programFolder();
    const QString found = resolveProgram(program);
    if (found.isEmpty() || folder.isEmpty() || QFileInfo(found).absolutePath() != QFileInfo(folder).absoluteFilePath())
        return false;
    IniFile(settingsPath()).writeString(u"Mode", u"Mode", QStringLiteral("Demo"));
    return platform().startProgram(program, workDir);
}

} // namespace kv::calendar
