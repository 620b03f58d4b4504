#pragma once
// The calendar's main screen: the list of fields and the panel keys that
// manage them. Thin: the list and its operations live in FieldListModel, the
// areas in PolygonArea; this screen turns keys and touches into calls and
// shows the results.
#include "calendar/core/FieldListModel.h"
#include "common/DeferredInput.h"

#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace kv::calendar {

class TfmKeyboard;

class TfmCalendar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 874; // client area, pixels
    static constexpr int kHeight = 553;
    static constexpr int kDeleteConfirmMs = 3000; // the second press of 5 must come within this

    explicit TfmCalendar(QWidget* parent = nullptr);

    void setKeyboard(TfmKeyboard* keyboard) { keyboard_ = keyboard; }
    // Key E. The export and upload build on this screen and plug in here;
    // without a handler the key does nothing.
    void setExportHandler(std::function<void()> handler) { exportHandler_ = std::move(handler); }

    FieldListModel& fields() { return *fields_; }
    // Keys and touches of the list wait here while a long step runs.
    DeferredInput& input() { return input_; }
    int SelectedRow() const { return fields_->SelectedRow(); }
    // Field number of the grid's current row (column 0), -1 when the list is empty.
    int currentField() const;

    // Rebuilds the list from the registry and selects row SelectedRow; other
    // screens call it after they change the registry.
    void LoadFieldList();

    // The operations behind the keys.
    void NewField();       // 1
    void SelectPrevious(); // 2
    void SelectNext();     // 3
    void ShowFieldInfo();  // 4
    void DeleteKey();      // 5: first press asks, a second one made while it asks (3 s) deletes
    void StartPreview();   // 6
    void ExportKml();      // E
    void tDelTimer();      // the prompt's time ran out
    // The area of measurement k of the current field (m²), with the progress panel.
    double PolygonArea(int k);

    // Controls, named as on the form.
    QLabel* lForm = nullptr;
    QLabel* Label4 = nullptr; // version line
    QLabel* Image8 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image9 = nullptr;
    QTableView* DG = nullptr;
    QLabel* iSync = nullptr; // holds the sent mark; never shown itself
    QFrame* pGauge = nullptr;
    QProgressBar* Gauge = nullptr;
    QLabel* lGauge = nullptr;
    QFrame* pDel = nullptr;
    QTimer* tDel = nullptr;
    QPushButton* Button1 = nullptr; // "Export_KML", hidden
    QPushButton* Button2 = nullptr; // "Calc", hidden

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void handleKey(QKeyEvent* event);
    void buildList();
    void buildPanels();
    void selectRow(int row);
    void DeleteField();

    FieldListModel* fields_ = nullptr;
    TfmKeyboard* keyboard_ = nullptr;
    std::function<void()> exportHandler_;
    DeferredInput input_;
    quint64 promptShownAt_ = 0; // input arrivals counted when the deletion prompt last came up
    bool shown_ = false;
};

} // namespace kv::calendar
