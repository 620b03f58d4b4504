#pragma once
// Draws the list's rows as usual, then the sent mark into the name cell of
// every row marked as sent.
#include <QPixmap>
#include <QStyledItemDelegate>

namespace kv::calendar {

class SyncMarkDelegate : public QStyledItemDelegate {
public:
    SyncMarkDelegate(QPixmap mark, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Top-left corner of the mark in a name cell: 46 px left of its right edge, 7 px down.
    static QPoint markPosition(const QRect& cell);

private:
    QPixmap mark_;
};

} // namespace kv::calendar
