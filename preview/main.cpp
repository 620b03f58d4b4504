// kvPreview, the track preview: replays the current field's track on the
// coverage map. kvCalendar starts it in the installation folder.
#include "common/Application.h"
#include "common/CommandLine.h"
#include "common/Cp1251.h"
#include "common/LogLine.h"
#include "preview/ui/TfmPreview.h"

#include <QDir>

namespace {

void log(const char* text)
{
    // Each line is converted to CP1251 before it is appended to the suite's log file.
    kv::appendLogLine(kv::logFilePath(), kv::toCp1251(QString::fromUtf8(text)));
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto answered = kv::answerVersionOrHelp(argc, argv, "kvPreview",
            kv::programHelp("kvPreview",
        "The track preview: replays the current field's track on the work screen's map.\n")))
        return *answered;
    kv::Application app(argc, argv);
    kv::Application::setApplicationName(QStringLiteral("kvPreview"));
    kv::Application::setApplicationDisplayName(QStringLiteral("ПРОСМОТР ТРЕКА"));
    log("Включение просмотра трека");

    kv::preview::TfmPreview form(QDir::currentPath());
    form.show();
    form.activateWindow();
    // The window is painted with its loading message before the track is read, because reading a
    // long track can take a while.
    QCoreApplication::processEvents();
    // LoadField keeps events flowing during the read through its progress callback.
    form.LoadField();
    const int rc = app.exec();
    // Logged only once the event loop has returned, when the window is closed.
    log("Завершение просмотра трека");
    return rc;
}
