#pragma once
// iCursor: the touch pad, a white disc with a red knob that shows the
// finger's clamped offset. Presses and releases go to the control screen.
#include "turret/core/TouchPad.h"

#include <QWidget>
#include <functional>

namespace kv::turret {

class PadView : public QWidget {
public:
    PadView(const TouchPad& pad, QWidget* parent);

    std::function<void(QPoint)> onPress; // left button or touch, pad pixels
    std::function<void()> onRelease;     // any button

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const TouchPad& pad_;
};

} // namespace kv::turret
