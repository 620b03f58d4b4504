#include "XKeyboard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kv::test {

XKeyboard::XKeyboard()
    : dpy_(XOpenDisplay(nullptr))
{
}

XKeyboard::~XKeyboard()
{
    if (dpy_)
        XCloseDisplay(dpy_);
}

bool XKeyboard::setLayout(const QString& layout)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}) == 0;
}

unsigned XKeyboard::keycode(const char* keysymName) const
{
    const KeySym sym = XStringToKeysym(keysymName);
    return sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
}

void XKeyboard::press(unsigned keycode) const
{
    XTestFakeKeyEvent(dpy_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, keycode, False, CurrentTime);
    XFlush(dpy_);
}

void XKeyboard::focus(unsigned long window) const
{
    XSetInputFocus(dpy_, window, RevertToParent, CurrentTime);
    XFlush(dpy_);
}

bool XKeyboard::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace kv::test
