/*
 * Paints each cell with the standard delegate, then overlays the stored mark picture in the name
 * cell whenever the hidden sent column of that row reads exactly "1".
 */
#include "SyncMarkDelegate.h"

#include "calendar/core/FieldListModel.h"

#include <QPainter>

namespace kv::calendar {

SyncMarkDelegate::SyncMarkDelegate(QPixmap mark, QObject* parent)
    : QStyledItemDelegate(parent)
    , mark_(std::move(mark))
{
}

QPoint SyncMarkDelegate::markPosition(const QRect& cell)
{
    // For a cell at x 8 and width 400, the mark starts at x 362.
    return {cell.x() + cell.width() - 46, cell.y() + 7};
}

void SyncMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() == FieldListModel::ColName
        && index.siblingAtColumn(FieldListModel::ColSent).data().toString() == QLatin1String("1"))
        painter->drawPixmap(markPosition(option.rect), mark_);
}

} // namespace kv::calendar
