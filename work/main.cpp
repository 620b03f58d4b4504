// kvWork, the field-work program.
#include "common/Application.h"
#include "common/SignalExit.h"
#include "work/ui/TFormSplash.h"
#include "work/ui/TFormWork.h"
#include "work/ui/WorkProgram.h"

int main(int argc, char** argv)
{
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
