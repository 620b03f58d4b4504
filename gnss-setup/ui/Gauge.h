#pragma once
// One vertical signal bar: 0..100, dark grey background, filled from the
// bottom in the satellite's colour, no text.
#include <QColor>
#include <QWidget>

namespace kv::gps {

struct BarState;

class Gauge : public QWidget {
public:
    explicit Gauge(QWidget* parent);
    void show(const BarState& bar);
    int progress() const { return progress_; }
    QColor foreColor() const { return fore_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int progress_ = 0;
    QColor fore_ = Qt::black;
};

} // namespace kv::gps
