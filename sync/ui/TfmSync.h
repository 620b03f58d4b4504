#pragma once
// The synchronisation screen: the fields to send, one row each with its
// state and the progress of its export and upload. A sent field turns
// green, a failed one red with the error, and the next field goes on. At
// the end the result stays on screen for a few seconds, the launcher is
// started again unless one is running, and the program ends. Esc stops
// after the field being sent.
#include "sync/core/SyncPlan.h"

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QTableWidget;

namespace kv::sync {

class FieldSender;

class TfmSync : public QWidget {
public:
    static constexpr int kResultShownMs = 3000;

    // installDir: the working directory with Settings.ini and _base.
    explicit TfmSync(const QString& installDir, QWidget* parent = nullptr);

    // Sends every pending field, then starts the launcher and closes.
    void run();

    QTableWidget* list() const { return DG_; }
    QLabel* stateLabel() const { return lState_; }
    int sentCount() const { return sent_; }
    int failedCount() const { return failed_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class RowGauge;
    void fillList();
    void setRowState(int row, const QString& text, const QColor& colour);

    QString installDir_;
    std::vector<SyncField> fields_;
    QLabel* lFon_;
    QTableWidget* DG_;
    QLabel* lState_;
    int sent_ = 0;
    int failed_ = 0;
    bool stopAsked_ = false;
    FieldSender* sender_ = nullptr; // while run() sends
};

} // namespace kv::sync
