#pragma once
// The manual as a column of pages: where each page stands in the page area
// and how the column moves when the operator scrolls or drags it. No widgets:
// the page view paints what this says.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

namespace kv::help {

inline constexpr int kPageGap = 20;     // px between the bottom of a page and the next one
inline constexpr int kScrollStep = 200; // px moved by one press of key 2 or 3

class PageColumn {
public:
    // Appends a page below the last one (the first at top 0), centred in an
    // area areaWidth px wide (left edge cut towards zero).
    void add(int number, QSize size, int areaWidth);
    void clear();

    int count() const { return int(pages_.size()); }
    bool isEmpty() const { return pages_.empty(); }
    int number(int index) const { return pages_[index].number; }
    // Where page index stands now, in page-area pixels.
    QRect rect(int index) const;
    // The page under a point of the page area; -1 for none.
    int pageAt(QPoint point) const;
    // Top edge of the first page now (0 when there are no pages).
    int firstTop() const;

    // Key 2: moves the column down one step, but only while the first page's
    // top is above the area's top; so one step may leave a gap of up to
    // 199 px above the first page. Returns whether it moved.
    bool scrollUp();
    // Key 3: moves the column up one step, without limit.
    void scrollDown();
    // Finger or pointer drag: the column follows the vertical movement (px).
    void drag(int dy);

private:
    struct Page {
        int number;
        QRect place; // at scroll 0
    };
    std::vector<Page> pages_;
    int nextTop_ = 0; // px, at scroll 0
    int offset_ = 0;  // px the column has moved down (negative: up)
};

} // namespace kv::help
