/*
 * Replaces the table's own mouse handling: every mouse event is accepted, and only a left press or
 * double press reports the row under the pointer to onRowTouched.
 */
#include "FieldGrid.h"

#include <QMouseEvent>

namespace kv::calendar {

FieldGrid::FieldGrid(QWidget* parent)
    : QTableView(parent)
{
}

void FieldGrid::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const int row = rowAt(qRound(event->position().y()));
    // Below the last row rowAt gives -1, so nothing is reported.
    if (row >= 0 && onRowTouched)
        onRowTouched(row);
}

void FieldGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void FieldGrid::mouseMoveEvent(QMouseEvent* event)
{
    event->accept(); // a slide selects nothing
}

void FieldGrid::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace kv::calendar
