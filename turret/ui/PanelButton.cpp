/*
 * Turns a QLabel into a touch button: the constructor centres the caption and fills the background
 * with the given colour. The mouse handlers call click only when a left press is followed by a
 * left release inside the label.
 */
#include "PanelButton.h"

#include <QMouseEvent>

namespace kv::turret {

PanelButton::PanelButton(const QString& name, const QString& caption, QColor colour, QWidget* parent)
    : QLabel(caption, parent)
{
    setObjectName(name);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setColour(colour);
}

void PanelButton::setColour(QColor colour)
{
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
}

void PanelButton::mousePressEvent(QMouseEvent* event)
{
    // A press with any other button clears the flag, so a right press after a left press cancels
    // the pending click.
    pressed_ = event->button() == Qt::LeftButton;
}

void PanelButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    if (pressed_ && event->button() == Qt::LeftButton && inside)
        click();
    pressed_ = false;
}

} // namespace kv::turret
