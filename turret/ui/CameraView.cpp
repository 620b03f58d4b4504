/*
 * Paints a fixed-size widget black, then draws the last frame given to setFrame, unscaled, from
 * the top-left corner. Each new frame is stored and schedules a repaint.
 */
#include "CameraView.h"

#include "turret/core/CameraFrame.h"

#include <QPainter>

namespace kv::turret {

CameraView::CameraView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("iCam"));
    setFixedSize(kCameraSize);
    // The opaque flag holds because paintEvent fills the whole rect before it draws anything.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraView::setFrame(const QImage& frame)
{
    frame_ = frame;
    update();
}

void CameraView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!frame_.isNull())
        p.drawImage(0, 0, frame_);
}

} // namespace kv::turret
