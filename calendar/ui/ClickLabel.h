#pragma once
// A label that reacts to a touch: the key panels of the keyboard and the
// hidden save picture. The panel reports presses, not releases, so a finger
// gets an answer at once.
#include <QLabel>

namespace kv::calendar {

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget* parent = nullptr);
    void setFill(const QColor& colour);

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace kv::calendar
