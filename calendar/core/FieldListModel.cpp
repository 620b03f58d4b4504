/*
 * Exposes the listed fields as a flat Qt table and carries out the list screen's key operations.
 * Each operation writes the registry through FieldRegistry first. Except for touchRow, it then
 * rebuilds rows_ in LoadFieldList inside a model reset, so views drop stale indexes. currentRow_
 * is the highlighted row, and every change of it is signalled. selectedRow_ is the row loadList
 * picked for Current.
 */
#include "FieldListModel.h"

#include "CalendarLog.h"
#include "common/Platform.h"

namespace kv::calendar {

FieldListModel::FieldListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int FieldListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int FieldListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString FieldListModel::cell(int r, int column) const
{
    if (r < 0 || r >= int(rows_.size()))
        return {};
    const FieldRow& f = rows_[std::size_t(r)];
    const QChar blank(QLatin1Char(' '));
    switch (column) {
    case ColNumber: return QString::number(f.number);
    case ColStart: return blank + f.date + blank + f.time;
    case ColEnd: return blank + f.endDate + blank + f.endTime;
    case ColName: return blank + f.name;
    case ColSent: return f.sent ? QStringLiteral("1") : QStringLiteral("0");
    default: return {};
    }
}

QVariant FieldListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return cell(index.row(), index.column());
}

int FieldListModel::fieldAt(int r) const
{
    return r >= 0 && r < int(rows_.size()) ? rows_[std::size_t(r)].number : -1;
}

void FieldListModel::setCurrentRow(int r)
{
    currentRow_ = r;
    emit currentRowChanged(r);
}

void FieldListModel::LoadFieldList()
{
    FieldListing listing = FieldRegistry().loadList();
    beginResetModel();
    rows_ = std::move(listing.rows);
    selectedRow_ = listing.selectedRow;
    endResetModel();
    // A Current that could not be made the selected row's field leaves no
    // row highlighted rather than one the keys would not act on.
    setCurrentRow(rows_.empty() || !listing.currentNotStored.isEmpty() ? -1 : selectedRow_);
    reportUnreadable(listing);
    if (!listing.currentNotStored.isEmpty())
        platform().reportError(listing.currentNotStored);
}

void FieldListModel::reportUnreadable(const FieldListing& listing)
{
    // The same set on a later reload raises no new box; an empty set is remembered too, so a field
    // that turns unreadable again is told again.
    if (listing.unreadable == lastUnreadable_)
        return;
    lastUnreadable_ = listing.unreadable;
    if (listing.unreadable.empty())
        return;
    QStringList names;
    // loadList reports only listed fields as unreadable, so each number finds its row here.
    for (const int n : listing.unreadable)
        for (const FieldRow& r : rows_)
            if (r.number == n)
                names << QStringLiteral("«%1» (№ %2)").arg(r.name).arg(n);
    platform().reportError(QStringLiteral("Не удалось прочитать дату и время начала или отправки трека: %1. "
                                          "Такие треки показаны без отметки об отправке.")
                               .arg(names.join(QStringLiteral(", "))));
}

void FieldListModel::touchRow(int r)
{
    if (r < 0 || r >= int(rows_.size()))
        return;
    // Stored first: a refused write throws before the highlight moves.
    FieldRegistry().setCurrent(fieldAt(r));
    setCurrentRow(r);
}

void FieldListModel::SelectPrevious()
{
    // Nothing happens on the first row or with no highlight (-1).
    if (currentRow_ > 0)
        touchRow(currentRow_ - 1);
}

void FieldListModel::SelectNext()
{
    // With three rows, currentRow_ 2 is the last and does not move.
    if (currentRow_ >= 0 && currentRow_ < int(rows_.size()) - 1)
        touchRow(currentRow_ + 1);
}

void FieldListModel::NewField()
{
    FieldRegistry().createField();
    // createField makes the new field Current, so the reload selects its row.
    LoadFieldList();
    writeLog(QStringLiteral("Создан трек"));
}

void FieldListModel::DeleteField()
{
    // With a single row or no highlight nothing is hidden, yet the list is still reloaded.
    if (rows_.size() > 1 && currentRow_ >= 0) {
        const QString name = FieldRegistry().hideField(fieldAt(currentRow_));
        writeLog(QStringLiteral("Удаление трека (") + name + QLatin1Char(')'));
    }
    LoadFieldList();
}

} // namespace kv::calendar
