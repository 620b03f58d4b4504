// kvWork, the field-work program.
#include "common/Application.h"
#include "common/CommandLine.h"
#include "common/SignalExit.h"
#include "work/ui/TFormSplash.h"
#include "work/ui/TFormWork.h"
#include "work/ui/WorkProgram.h"

int main(int argc, char** argv)
{
    if (const auto answered = kv::answerVersionOrHelp(argc, argv, "kvWork",
            kv::programHelp("kvWork",
        "The field-work program: reads the GNSS receiver, records the current field's\n"
        "track, paints the worked strip and guides the driver.\n")))
        return *answered;
    kv::Application app(argc, argv);
    // The splash is the main window: the program ends when it closes, not
    // when the last visible window goes (the splash hides while working).
    app.setQuitOnLastWindowClosed(false);
    kv::work::WorkProgram program;
    program.splash->onProgramEnd = [] { QCoreApplication::quit(); };
    kv::installSignalExit([&program] {
        // The exit command; tAction runs it (at once if start-up is over,
        // otherwise when the last start-up stage starts the timer).
        program.ExitCommand();
    });
    program.start();
    return app.exec();
}
