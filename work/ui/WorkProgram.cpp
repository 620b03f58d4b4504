#include "WorkProgram.h"

#include "TFGPS.h"
#include "TFormSplash.h"
#include "TFormWork.h"
#include "WorkCommands.h"

#include "common/SignalExit.h"

#include <QApplication>
#include <QScreen>

namespace kv::work {

QSize WorkProgram::primaryScreenSize()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
}

WorkProgram::WorkProgram(QSize screen, const QString& installDir)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("ОБРАБОТКА"));
    splash = std::make_unique<TFormSplash>(screen);
    work = std::make_unique<TFormWork>(splash.get(), screen, installDir);
    gps = std::make_unique<TFGPS>(work->work);
    work->setGps(gps.get());
    splash->attach(work.get(), gps.get());
}

WorkProgram::~WorkProgram()
{
    // Ended without the shutdown stages (the splash closed by the window
    // system, the event loop left): the reader stops and the work form
    // closes all the same, so the registry is left as after a proper exit.
    if (gps)
        gps->close();
    if (work && !work->closed())
        work->FormClose();
    gps.reset();
    work.reset();
    splash.reset();
}

void WorkProgram::start()
{
    splash->show();
}

int WorkProgram::CloseModalWidgets()
{
    return closeModalWidgets();
}

void WorkProgram::ExitCommand()
{
    CloseModalWidgets();
    work->commands.queue(command::Exit);
}

} // namespace kv::work
