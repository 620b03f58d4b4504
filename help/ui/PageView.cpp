/*
 * Paints the PageColumn's pages from images kept in the same order as the column's entries.
 * Left-button drags that start over a page become column drags, while key scrolling reaches the
 * same column through column().
 */
#include "PageView.h"

#include <QMouseEvent>
#include <QPainter>

namespace kv::help {

PageView::PageView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // moving without the button still records the position
    setFocusPolicy(Qt::NoFocus);
}

void PageView::setPages(std::vector<ManualPage> pages)
{
    clearPages();
    for (ManualPage& p : pages) {
        // Each page is centred for the width the view has at this moment; nothing here re-centres
        // the pages when the view is resized later.
        column_.add(p.number, p.image.size(), width());
        images_.push_back(std::move(p.image));
    }
    update();
}

void PageView::clearPages()
{
    column_.clear();
    images_.clear();
    update();
}

void PageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole widget is filled black first, which is what lets WA_OpaquePaintEvent skip Qt's own
    // erase.
    painter.fillRect(rect(), Qt::black);
    const QRect area(0, 0, width(), height() - kBottomStrip);
    painter.setClipRect(area);
    for (int i = 0; i < column_.count(); ++i) {
        const QRect r = column_.rect(i);
        if (r.intersects(area))
            painter.drawImage(r.topLeft(), images_[i]);
    }
}

void PageView::mousePressEvent(QMouseEvent* event)
{
    last_ = event->position().toPoint();
}

void PageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint now = event->position().toPoint();
    // Movement counts only while the left button is held and the previous position was over a
    // page. Example: going from y 300 to y 280 moves the column up 20 px.
    if ((event->buttons() & Qt::LeftButton) && column_.pageAt(last_) >= 0) {
        column_.drag(now.y() - last_.y());
        update();
    }
    // last_ follows every move, so each event applies only its own delta.
    last_ = now;
}

} // namespace kv::help
