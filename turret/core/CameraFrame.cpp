/*
 * Keeps the camera picture: a black 720×480 image at first, which each successful load replaces
 * with the frame file, converted to RGB32 when in another format and marked with a crosshair.
 * stamp keeps the previous tick's time between calls.
 */
#include "CameraFrame.h"

#include <QPainter>

namespace kv::turret {

void drawCrosshair(QImage& image)
{
    const int cx = image.width() / 2;
    const int cy = image.height() / 2;
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(cx - 5, cy, cx - 40, cy);
    p.drawLine(cx + 5, cy, cx + 40, cy);
    p.drawLine(cx, cy - 5, cx, cy - 40);
    p.drawLine(cx, cy + 5, cx, cy + 40);
}

CameraFrame::CameraFrame()
    : image_(kCameraSize, QImage::Format_RGB32)
{
    image_.fill(Qt::black);
}

bool CameraFrame::load(const QString& path, QString* error)
{
    QImage frame;
    if (!frame.load(path)) {
        if (error)
            *error = QStringLiteral("Не удается прочитать кадр камеры %1").arg(path);
        return false;
    }
    if (frame.format() != QImage::Format_RGB32 && frame.format() != QImage::Format_ARGB32)
        frame = frame.convertToFormat(QImage::Format_RGB32);
    drawCrosshair(frame);
    image_ = std::move(frame);
    return true;
}

// E.g. ticks at 1000 and 1040 ms: the second returns -40.
qint64 CameraFrame::stamp(qint64 now)
{
    const qint64 readout = tickTime_ - now;
    tickTime_ = now;
    return readout;
}

} // namespace kv::turret
