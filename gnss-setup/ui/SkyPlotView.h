#pragma once
// Shows the monitor's sky plot picture (`pb`).
#include <QImage>
#include <QWidget>

namespace kv::gps {

class SkyPlotView : public QWidget {
public:
    explicit SkyPlotView(QWidget* parent);
    void show(const QImage& picture);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
};

} // namespace kv::gps
