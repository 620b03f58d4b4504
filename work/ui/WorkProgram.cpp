#include "WorkProgram.h"

#include "TFGPS.h"
#include "TFormSplash.h"
#include "TFormWork.h"

#include <QGuiApplication>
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
    // The reader first: its timer and port go before the state they feed.
    gps.reset();
    work.reset();
    splash.reset();
}

void WorkProgram::start()
{
    splash->show();
}

} // namespace kv::work
