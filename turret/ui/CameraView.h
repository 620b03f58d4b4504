#pragma once
// iCam: shows the latest camera frame at its own size from the top left.
#include <QImage>
#include <QWidget>

namespace kv::turret {

class CameraView : public QWidget {
public:
    explicit CameraView(QWidget* parent);
    void setFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame_;
};

} // namespace kv::turret
