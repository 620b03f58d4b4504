#pragma once
// The GNSS reader's window: never shown; its buttons start and stop the
// reader and its 10 ms timer polls the port.
#include <QWidget>

class QPushButton;
class QTimer;

namespace kv::work {

class FieldWork;

class TFGPS : public QWidget {
public:
    static constexpr int kReadTickMs = 10;

    // Creation puts the reader (and the fix state) back to its start values.
    explicit TFGPS(FieldWork& work);

    QPushButton* btStartGPS = nullptr;
    QPushButton* btStopGPS = nullptr;
    QTimer* tGPSread = nullptr;

    void btStartGPSClick();
    void btStopGPSClick();
    void tGPSreadTimer();
    // The reader switches its timer through the work screen.
    void SetReadTimer(bool enabled);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    FieldWork& work_;
};

} // namespace kv::work
