#include "Application.h"

#include "GroupAccess.h"
#include "Platform.h"

#include <QPointer>
#include <QWidget>

#include <exception>

namespace kv {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    shareNewFilesWithGroup();
}

void Application::takeKeyboard(QObject* shown)
{
    // Only on X: elsewhere (tests' offscreen screens, a desktop with its own
    // window manager policy) the windowing system decides.
    if (!shown->isWidgetType() || platformName() != QLatin1String("xcb"))
        return;
    auto* w = static_cast<QWidget*>(shown);
    if (!w->isWindow() || w->testAttribute(Qt::WA_ShowWithoutActivating)
        || (w->windowFlags() & Qt::WindowDoesNotAcceptFocus))
        return;
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
        return;
    default:
        break;
    }
    // Asked before the window is mapped, Qt gives it the focus as soon as
    // the X server has mapped it.
    w->activateWindow();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        if (event->type() != QEvent::Show)
            return QApplication::notify(receiver, event);
        const QPointer<QObject> target(receiver);
        const bool result = QApplication::notify(receiver, event);
        if (target)
            takeKeyboard(target);
        return result;
    } catch (const std::exception& e) {
        platform().reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        platform().reportError(QStringLiteral("Unexpected error"));
    }
    return false;
}

} // namespace kv
