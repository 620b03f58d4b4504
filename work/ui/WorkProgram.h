#pragma once
// The field-work program's three windows, created in their order: the
// splash (the main window), the work screen and the hidden reader window.
#include <QSize>
#include <QString>
#include <memory>

namespace kv::work {

class TFormSplash;
class TFormWork;
class TFGPS;

class WorkProgram {
public:
    // screen: the size the windows are laid out for (the primary screen's
    // by default). installDir: empty for the current directory.
    explicit WorkProgram(QSize screen = primaryScreenSize(), const QString& installDir = QString());
    ~WorkProgram();

    static QSize primaryScreenSize();

    // Shows the splash; its Timer1 runs the start-up.
    void start();

    // The exit command from outside (SIGTERM, SIGINT): a message box still
    // open is closed first, since nobody may be at the screen to close it
    // and the shutdown stages cannot run behind it; then the command is
    // queued for tAction.
    void ExitCommand();
    // Closes every open modal box and dialog; returns how many.
    static int CloseModalWidgets();

    std::unique_ptr<TFormSplash> splash;
    std::unique_ptr<TFormWork> work;
    std::unique_ptr<TFGPS> gps;
};

} // namespace kv::work
