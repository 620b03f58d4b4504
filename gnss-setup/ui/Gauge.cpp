/*
 * A vertical bar widget. show takes a BarState and schedules a repaint only when the length or
 * colour changed; paintEvent fills a share of the height from the bottom.
 */
#include "Gauge.h"

#include "core/SatelliteTables.h"

#include <QPainter>

#include <algorithm>

namespace kv::gps {

Gauge::Gauge(QWidget* parent)
    : QWidget(parent)
{
}

void Gauge::show(const BarState& bar)
{
    const QString tip = bar.hintOn ? bar.hint : QString();
    if (toolTip() != tip)
        setToolTip(tip);
    if (bar.length == progress_ && bar.colour == fore_)
        return;
    progress_ = bar.length;
    fore_ = bar.colour;
    update();
}

void Gauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colour::gaugeBack);
    // Example: at 84 px high and progress 50, h is 42 px. Values outside 0..100 are clamped first.
    const int h = height() * std::clamp(progress_, 0, 100) / 100;
    if (h > 0)
        p.fillRect(QRect(0, height() - h, width(), h), fore_);
}

} // namespace kv::gps
