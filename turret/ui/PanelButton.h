#pragma once
// A coloured panel with a caption that acts as a large touch button (the
// digit keys, the menu bar, the fire button). A click is a press and a
// release inside the panel.
#include <QColor>
#include <QLabel>
#include <functional>

namespace kv::turret {

class PanelButton : public QLabel {
public:
    PanelButton(const QString& name, const QString& caption, QColor colour, QWidget* parent);

    void setColour(QColor colour);
    QColor colour() const { return colour_; }
    void click()
    {
        if (onClick)
            onClick();
    }

    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor colour_;
    bool pressed_ = false;
};

} // namespace kv::turret
