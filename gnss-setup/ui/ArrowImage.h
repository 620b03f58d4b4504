#pragma once
// A 22 x 23 arrow picture that acts on a touch.
#include <QWidget>
#include <functional>

namespace kv::gps {

class ArrowImage : public QWidget {
public:
    ArrowImage(bool pointsRight, QWidget* parent);
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    bool right_;
};

} // namespace kv::gps
