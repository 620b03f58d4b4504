// kvCalendar: the track calendar. Lists the recorded fields, creates,
// selects, renames and hides them, and shows their measured areas.
#include "calendar/export/CalendarExportUi.h"
#include "calendar/ui/TfmCalendar.h"
#include "calendar/ui/TfmKeyboard.h"
#include "common/Application.h"
#include "common/CommandLine.h"

int main(int argc, char** argv)
{
    if (const auto answered = kv::answerVersionOrHelp(argc, argv, "kvCalendar",
            kv::programHelp("kvCalendar",
        "The list of recorded fields: create, select, rename and hide them, show their\n"
        "measured areas, start the track preview, export, upload and e-mail them.\n")))
        return *answered;
    kv::Application app(argc, argv);
    kv::Application::setApplicationName(QStringLiteral("kvCalendar"));
    kv::Application::setApplicationDisplayName(QStringLiteral("КАЛЕНДАРЬ"));

    kv::calendar::TfmCalendar calendar;
    kv::calendar::TfmKeyboard keyboard;
    calendar.setKeyboard(&keyboard);
    keyboard.setNameSaved([&calendar] { calendar.LoadFieldList(); });
    kv::calendar::CalendarExport exporting(calendar); // key E, bHTTP, bSync

    calendar.show();
    return app.exec();
}
