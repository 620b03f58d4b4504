/*
 * Draws the touch pad from the TouchPad it holds by const reference, so the pad must outlive the
 * view and is never changed here. Left-button presses and every release go out through the
 * callbacks.
 */
#include "PadView.h"

#include <QMouseEvent>
#include <QPainter>

namespace kv::turret {

PadView::PadView(const TouchPad& pad, QWidget* parent)
    : QWidget(parent)
    , pad_(pad)
{
    setObjectName(QStringLiteral("iCursor"));
    setFixedSize(TouchPad::kSize, TouchPad::kSize);
}

void PadView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(0, 0, TouchPad::kSize - 1, TouchPad::kSize - 1));
    const QPoint d = pad_.offset();
    p.setPen(QPen(Qt::red, 2));
    // The knob is a 60 px circle whose rest corner is (50, 50), shifted by the pad's offset. For
    // example, an offset of (10, -5) draws it from (60, 45).
    p.drawEllipse(QRect(50 + d.x(), 50 + d.y(), 60, 60));
}

void PadView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onPress)
        onPress(event->position().toPoint());
}

void PadView::mouseReleaseEvent(QMouseEvent*)
{
    if (onRelease)
        onRelease();
}

} // namespace kv::turret
