#pragma once
// The launcher's window: full screen, the current field and the receiver at
// the top, five large buttons (field work, calendar, receiver, manual,
// switching off). Keys: 2 and 4 select the previous button, 3 and 5 the
// next, 6 presses the selected one, Esc closes the launcher (switching the
// unit off when [Settings] ShutDown is set at that moment). The power button
// asks for a second press before it switches off.
#include "panel/core/PanelStatus.h"

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;

namespace kv::panel {

class ProgramRunner;

class TfmPanel : public QWidget {
public:
    enum Button { Work, Calendar, Gps, Help, Off, ButtonCount };

    explicit TfmPanel(const QString& installDir, QWidget* parent = nullptr);

    // The programs behind the buttons, in button order (Off has none).
    static QString programOf(Button b);

    int selected() const { return selected_; }
    bool offArmed() const { return offArmed_; }
    QPushButton* button(Button b) const { return buttons_[size_t(b)]; }
    QLabel* fieldLabel() const { return lField_; }
    QLabel* receiverLabel() const { return lReceiver_; }
    QLabel* stateLabel() const { return lState_; }
    ProgramRunner& runner() const { return *runner_; }
    // True once the launcher asked to switch the unit off (done or refused).
    bool switchedOff() const { return switchedOff_; }

    void press(Button b);
    void refreshStatus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void select(int index);
    void closeOnEscape();
    // Runs the power-off command; closes when it is done, otherwise shows and
    // logs why not and stays.
    void powerOff();
    void log(const QString& text) const;
    void programEnded();
    void placeControls();
    void showSelection();

    QString installDir_;
    ProgramRunner* runner_;
    QLabel* lFon_;
    QLabel* lField_;
    QLabel* lReceiver_;
    QLabel* lState_;
    std::vector<QPushButton*> buttons_;
    int selected_ = Work;
    bool offArmed_ = false;
    bool switchedOff_ = false;
};

} // namespace kv::panel
