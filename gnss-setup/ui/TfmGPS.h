#pragma once
// The setup screen: five setting rows over the satellite monitor. It shows
// the state of ReceiverSetup and hands it every key, touch and timer.
#include "core/ReceiverSetup.h"

#include "common/DeferredInput.h"

#include <QWidget>
#include <array>

class QLabel;
class QPlainTextEdit;

namespace kv::gps {

class ArrowImage;
class Gauge;
class SkyPlotView;

class TfmGPS : public QWidget {
public:
    static constexpr int kWidth = 565;  // client area, pixels
    static constexpr int kHeight = 528;

    explicit TfmGPS(QWidget* parent = nullptr);
    ~TfmGPS() override;

    ReceiverSetup& setup() { return setup_; }

    // Shows the state; `now` repaints at once (a blocking step follows).
    void refresh(bool now = false);

protected:
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    struct Row {
        QLabel* panel = nullptr;   // Panel_1 .. Panel_5
        QWidget* right = nullptr;  // Panel12, Panel2, Panel4, Panel6, Panel_5_
        ArrowImage* left = nullptr;
        QLabel* value = nullptr;   // eComName, eComSpeed, eGPSName, eGPSFreq, eMode
        ArrowImage* rightArrow = nullptr;
    };

    void buildRows();
    void buildMonitor();
    void showTerminal();
    void setPanelColour(QWidget* panel, const QColor& c);

    ReceiverSetup setup_;
    DeferredInput input_; // keys and touches during a report request
    std::array<Row, ReceiverSetup::kRowCount> rows_;
    std::array<Gauge*, 16> gaugeGP_{};
    std::array<Gauge*, 16> gaugeGL_{};
    QLabel* lDOP = nullptr;
    SkyPlotView* pb = nullptr;
    QWidget* pTerminal = nullptr;
    QPlainTextEdit* mTerminal = nullptr;
    QLabel* lVersion = nullptr;

    quint64 terminalGeneration_ = ~quint64(0);
    qsizetype terminalShown_ = 0;
    bool shownOnce_ = false;
    bool closeWanted_ = false; // a close asked for while a report request runs
    bool closing_ = false;
};

} // namespace kv::gps
