#pragma once
// The list grid DG. A touch selects the row it lands on, and only the
// press does: the highlight must always be the field stored as
// [Fields] Current, so the grid never moves its selection by itself (a
// finger sliding over other rows, a release, a right or middle press, a
// long press). The selection is set from the list model alone.
#include <QTableView>

#include <functional>

namespace kv::calendar {

class FieldGrid : public QTableView {
public:
    explicit FieldGrid(QWidget* parent = nullptr);

    // A left press (or double press) on a row; the row index.
    std::function<void(int row)> onRowTouched;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace kv::calendar
