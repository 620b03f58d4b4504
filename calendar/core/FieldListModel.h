#pragma once
// The list of fields that the calendar shows, and the operations on it: the
// registry is the truth, this model is rebuilt from it after every change the
// calendar makes. No widgets: a grid view shows it, tests drive it directly.
#include "FieldRegistry.h"

#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace kv::calendar {

class FieldListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Columns of the list grid.
    enum Column {
        ColNumber = 0, // field number, the key every operation uses (hidden)
        ColStart = 1,  // " " + Date + " " + Time
        ColEnd = 2,    // " " + EndDate + " " + EndTime
        ColName = 3,   // " " + Name
        ColSent = 4,   // "1" when exported since its start, else "0" (hidden)
        ColumnCount = 5
    };

    explicit FieldListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QString cell(int row, int column) const;
    const FieldRow& row(int r) const { return rows_[std::size_t(r)]; }
    int fieldAt(int row) const; // -1 outside the list

    // Rebuilds the list from the registry (initialising it when needed) and
    // selects row SelectedRow, whose field is then [Fields] Current (no row
    // when that cannot be stored).
    void LoadFieldList();
    int SelectedRow() const { return selectedRow_; }
    int currentRow() const { return currentRow_; }

    // The operator touched a row: it becomes the current field (no reload).
    // A refused write throws and leaves the highlight where it was.
    void touchRow(int row);
    void SelectPrevious(); // key 2
    void SelectNext();     // key 3
    void NewField();       // key 1
    // The confirmed deletion: hides the field of the current row unless it
    // is the only one listed, then reloads.
    void DeleteField();

signals:
    void currentRowChanged(int row);

private:
    void setCurrentRow(int row);
    void reportUnreadable(const FieldListing& listing);

    std::vector<FieldRow> rows_;
    int selectedRow_ = 0;
    int currentRow_ = -1;
    std::vector<int> lastUnreadable_; // told once until the set changes
};

} // namespace kv::calendar
