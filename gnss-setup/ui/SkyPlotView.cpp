#include "SkyPlotView.h"

#include <QPainter>

namespace kv::gps {

SkyPlotView::SkyPlotView(QWidget* parent)
    : QWidget(parent)
{
}

void SkyPlotView::show(const QImage& picture)
{
    // QImage shares its data: cheap unless the picture changed.
    if (picture.cacheKey() == picture_.cacheKey())
        return;
    picture_ = picture;
    update();
}

void SkyPlotView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.drawImage(0, 0, picture_);
}

} // namespace kv::gps
