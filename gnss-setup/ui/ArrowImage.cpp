/*
 * A small fixed-size widget that paints a black filled triangle pointing left or right, and calls
 * onClick on a left mouse press.
 */
#include "ArrowImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace kv::gps {

ArrowImage::ArrowImage(bool pointsRight, QWidget* parent)
    : QWidget(parent)
    , right_(pointsRight)
{
    setFixedSize(22, 23);
}

void ArrowImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Both triangles span y 2 to 20, with the tip at y 11.
    const QPolygon arrow = right_ ? QPolygon({QPoint(4, 2), QPoint(19, 11), QPoint(4, 20)})
                                  : QPolygon({QPoint(18, 2), QPoint(3, 11), QPoint(18, 20)});
    p.drawPolygon(arrow);
}

void ArrowImage::mousePressEvent(QMouseEvent* e)
{
    // onClick may be empty; the press then does nothing.
    if (e->button() == Qt::LeftButton && onClick)
        onClick();
}

} // namespace kv::gps
