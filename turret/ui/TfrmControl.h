/*
 * Declares the control screen, which owns the serial link, the touch pad state, the camera frame,
 * the capture window and the camera timer as members. Its Qt child widgets are held as raw
 * pointers and parented to the screen. The public handlers are the same calls the widgets'
 * callbacks make, so each action can also be driven directly, and the accessors expose widgets and
 * state for that. onClosed is the only notification sent outward.
 */
#pragma once
// The turret's control screen: a menu bar of four pages (port settings,
// movement with the camera and the touch pad, terminal, debug arrows and
// sliders). Handlers turn events into calls on the link, the pad and the
// camera frame.
#include "turret/core/CameraFrame.h"
#include "turret/core/CaptureWindow.h"
#include "turret/core/TouchPad.h"
#include "turret/core/TurretCommands.h"
#include "turret/core/TurretLink.h"
#include "turret/core/TurretSettings.h"

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace kv::turret {

class CameraView;
class PadView;
class PanelButton;

class TfrmControl : public QWidget {
public:
    // These values are also the stacked-page indices and the bMenu_ indices, so their order must
    // match the menu buttons.
    enum Page { Settings, Movement, Terminal, Debug };
    // Period of the camera timer; each tick reloads the frame file.
    static constexpr int kCameraTickMs = 10;
    // How long the fire button stays red after a shot.
    static constexpr int kFireFlashMs = 100;

    TfrmControl(const TurretSettings& settings, QWidget* parent = nullptr);
    ~TfrmControl() override;

    // Called after the screen closed (the access-code screen ends the program then).
    std::function<void()> onClosed;

    // The handlers, callable as the touches and clicks call them.
    void chooseMenu(Page page);
    void pressPad(QPoint at); // pad pixels
    void releasePad();
    void fireClicked();
    void arrowClicked(Arrow arrow);
    void sendTerminal();
    void openPort();
    void closePort();
    void cameraTick();

    TurretLink& link() { return link_; }
    const TouchPad& pad() const { return pad_; }
    Page page() const { return page_; }
    // Reports whether the timer is active. It is false after a failed frame load, even on the
    // Movement page.
    bool cameraRunning() const { return tCam_.isActive(); }
    PanelButton* menuButton(Page page) const { return bMenu_[page]; }
    PanelButton* fireButton() const { return pFire_; }
    QComboBox* portList() const { return cbPort_; }
    QListWidget* terminal() const { return lbTerminal_; }
    QLineEdit* terminalEdit() const { return eToPort_; }
    QLineEdit* keyField() const { return eKey_; }
    QSlider* speedSlider() const { return tbSpeed_; }
    QSlider* stepSlider() const { return tbStepCount_; }
    QLabel* speedLabel() const { return lSpeed_; }
    QLabel* stepLabel() const { return lStepCount_; }
    CameraView* camera() const { return iCam_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSettingsPage(QWidget* page);
    void buildMovementPage(QWidget* page);
    void buildTerminalPage(QWidget* page);
    void buildDebugPage(QWidget* page);
    void placeControls();
    void redrawPad();
    void startCamera();
    void stopCamera();

    // Held by value, so the screen keeps its settings whatever happens to the caller's copy.
    TurretSettings settings_;
    TurretLink link_;
    TouchPad pad_;
    CameraFrame frame_;
    CaptureWindow capture_;
    QTimer tCam_;
    // Set while cameraTick runs, so a tick nested through processEvents returns at once.
    bool inCameraTick_ = false;
    // The page last passed to chooseMenu.
    Page page_ = Settings;

    QWidget* topBar_ = nullptr;
    // Indexed by Page.
    std::array<PanelButton*, 4> bMenu_{};
    PanelButton* panel7_ = nullptr;
    QLabel* lVersion_ = nullptr;
    QStackedWidget* pages_ = nullptr;

    QComboBox* cbPort_ = nullptr;
    QComboBox* cbSpeed_ = nullptr;
    QPushButton* bPortOpen_ = nullptr;
    QPushButton* bPortClose_ = nullptr;

    std::array<PanelButton*, 4> pSensor_{};
    QProgressBar* gHealth_ = nullptr;
    CameraView* iCam_ = nullptr;
    QWidget* rightColumn_ = nullptr;
    PadView* iCursor_ = nullptr;
    PanelButton* pFire_ = nullptr;

    QListWidget* lbTerminal_ = nullptr;
    QLineEdit* eToPort_ = nullptr;
    QPushButton* bPortSend_ = nullptr;

    QPushButton* bUp_ = nullptr;
    QPushButton* bLeft_ = nullptr;
    QPushButton* bRight_ = nullptr;
    QPushButton* bDown_ = nullptr;
    QLineEdit* eKey_ = nullptr;
    QSlider* tbSpeed_ = nullptr;
    QSlider* tbStepCount_ = nullptr;
    QLabel* lSpeed_ = nullptr;
    QLabel* lStepCount_ = nullptr;
};

} // namespace kv::turret
