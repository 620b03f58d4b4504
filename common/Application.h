#pragma once
// The application object of every program: an error that an event handler
// does not catch is shown in the standard error box and the program goes on,
// instead of tearing the program down from inside Qt's event loop.
//
// It also hands the keyboard to each top-level window as it is shown. The
// cab has no window manager to do that: a program the launcher starts would
// otherwise show its window while the keys still go to the launcher behind it.
//
// It also lets the operators' group write what the program creates
// (GroupAccess.h).
#include <QApplication>

namespace kv {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    static void takeKeyboard(QObject* shown);
};

} // namespace kv
