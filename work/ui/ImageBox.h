#pragma once
// A picture on a screen: the map, an info tile, a picture button. Shows its
// QImage from the top-left corner; a press calls onClick.
#include <QImage>
#include <QWidget>
#include <functional>

namespace kv::work {

class ImageBox : public QWidget {
public:
    explicit ImageBox(QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }
    // Replaces the picture and schedules a repaint; returns the previous one.
    QImage setPicture(QImage picture);
    // The picture drawn on at once (the palette switch paints the map so).
    QImage& canvas() { return picture_; }

    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage picture_;
};

} // namespace kv::work
