#pragma once
// pView: the page area of the help window. Paints the page column and lets
// a finger (or the pointer with the left button held) drag it.
#include "help/core/ManualPages.h"
#include "help/core/PageColumn.h"

#include <QPoint>
#include <QWidget>
#include <vector>

namespace kv::help {

class PageView : public QWidget {
public:
    static constexpr int kBottomStrip = 4; // px of black kept free along the bottom edge

    explicit PageView(QWidget* parent = nullptr);

    // Lays the pages out in the column, centred in the current width.
    void setPages(std::vector<ManualPage> pages);
    void clearPages();
    PageColumn& column() { return column_; }
    const PageColumn& column() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    PageColumn column_;
    std::vector<QImage> images_;
    QPoint last_; // pointer position at the previous event, px
};

} // namespace kv::help
