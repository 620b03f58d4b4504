/*
 * Turns a left press into the pressed signal at once and lets the owner recolour the label's
 * background through its palette.
 */
#include "ClickLabel.h"

#include <QMouseEvent>

namespace kv::calendar {

ClickLabel::ClickLabel(QWidget* parent)
    : QLabel(parent)
{
    setAutoFillBackground(true);
}

void ClickLabel::setFill(const QColor& colour)
{
    QPalette pal = palette();
    // An unchanged colour leaves the palette alone.
    if (pal.color(QPalette::Window) == colour)
        return;
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed();
    QLabel::mousePressEvent(event);
}

} // namespace kv::calendar
