/*
 * Stores each page's rectangle at scroll 0 together with one shared vertical offset, and rect adds
 * the offset on demand, so scrolling and dragging change a single integer. add must be called in
 * page order, because each page starts below the last one.
 */
#include "PageColumn.h"

namespace kv::help {

void PageColumn::add(int number, QSize size, int areaWidth)
{
    // Example: a 600 px page in a 784 px area gets left 92, while a page wider than the area gets
    // a negative left and hangs over both sides.
    const int left = (areaWidth - size.width()) / 2; // C++ division cuts towards zero
    pages_.push_back({number, QRect(QPoint(left, nextTop_), size)});
    nextTop_ += size.height() + kPageGap;
}

void PageColumn::clear()
{
    pages_.clear();
    nextTop_ = 0;
    offset_ = 0;
}

QRect PageColumn::rect(int index) const
{
    return pages_[index].place.translated(0, offset_);
}

int PageColumn::pageAt(QPoint point) const
{
    for (int i = 0; i < count(); ++i)
        if (rect(i).contains(point))
            return i;
    return -1;
}

int PageColumn::firstTop() const
{
    return pages_.empty() ? 0 : rect(0).top();
}

bool PageColumn::scrollUp()
{
    if (pages_.empty() || firstTop() >= 0)
        return false;
    offset_ += kScrollStep;
    return true;
}

void PageColumn::scrollDown()
{
    offset_ -= kScrollStep;
}

void PageColumn::drag(int dy)
{
    offset_ += dy;
}

} // namespace kv::help
