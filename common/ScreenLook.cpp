/*
 * Gives a widget the suite's frameless black top-level look with strong keyboard focus, and builds
 * bold Arial fonts sized in pixels.
 */
#include "ScreenLook.h"

#include <QWidget>

namespace kv {

void makeBlackScreen(QWidget& window, const QString& objectName, const QString& title)
{
    window.setObjectName(objectName);
    window.setWindowTitle(title);
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, Qt::black);
    window.setPalette(p);
    // Without this the black palette colour is not painted behind the widget.
    window.setAutoFillBackground(true);
    window.setFocusPolicy(Qt::StrongFocus);
}

QFont boldArial(int pixelSize)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixelSize);
    f.setBold(true);
    return f;
}

} // namespace kv
