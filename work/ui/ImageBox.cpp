/*
 * A widget that paints its QImage unscaled from the top-left corner and passes left presses on to
 * onClick.
 */
#include "ImageBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace kv::work {

ImageBox::ImageBox(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QImage ImageBox::setPicture(QImage picture)
{
    // After the swap the parameter holds the old picture, which is returned. DrawMap uses this to
    // hand the buffer back to the map.
    std::swap(picture_, picture);
    update();
    return picture;
}

void ImageBox::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, picture_);
}

void ImageBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
}

} // namespace kv::work
