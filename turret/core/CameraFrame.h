#pragma once
// The camera picture: the frame file loaded on every tick, marked with a
// crosshair, and the time between ticks as a readout.
#include <QImage>
#include <QSize>
#include <QString>

namespace kv::turret {

inline constexpr QSize kCameraSize(720, 480); // px, the picture area iCam

// A white crosshair at the image's centre: four arms from 5 to 40 px out,
// leaving a 10 px gap in the middle for the target.
void drawCrosshair(QImage& image);

class CameraFrame {
public:
    CameraFrame();

    // Loads the frame file and marks it; on failure the previous picture
    // stays and error says why.
    bool load(const QString& path, QString* error = nullptr);
    const QImage& image() const { return image_; }

    // The readout of a tick at now (ms of the platform's tick counter): the
    // previous tick's time minus now, so a negative number of milliseconds
    // (minus now itself on the first tick).
    qint64 stamp(qint64 now);

private:
    QImage image_;
    qint64 tickTime_ = 0; // ms, the previous tick
};

} // namespace kv::turret
