#pragma once
// The splash window, the program's main window: a progress strip and one
// status line in front of the staged start-up (Timer1) and the shutdown
// (Timer2). Closing it ends the program.
#include <QColor>
#include <QSize>
#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QTimer;

namespace kv::work {

class TFormWork;
class TFGPS;

class TFormSplash : public QWidget {
public:
    static constexpr int kStartStages = 20;
    static constexpr int kStopStages = 10;
    static constexpr int kTickMs = 100;

    // Creation: the start-up log line, the gauge centred, Timer1 enabled.
    explicit TFormSplash(QSize screen);
    // The other two windows, created after this one.
    void attach(TFormWork* work, TFGPS* gps);

    QLabel* LStart = nullptr;
    QLabel* lVersion = nullptr;
    QFrame* pGauge = nullptr;
    QWidget* Shape2 = nullptr;
    QWidget* Panel1 = nullptr;
    QProgressBar* pb = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    int StageCounter = 0;

    // The timers' handlers (tests call them directly).
    void Timer1Timer();
    void Timer2Timer();

    // The status line, repainted at once.
    void SetStatus(const QString& text);
    void SetStatusColour(const QColor& colour);
    QString status() const;
    QColor statusColour() const;
    void SetShape2Width(int width);
    int shape2Width() const;

    // The exit command: strip and counter to 0, splash shown, Timer2 on (the
    // work screen hides itself).
    void StartShutdown();

    // Called once the splash has closed (main ends the event loop there).
    std::function<void()> onProgramEnd;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void runStage(int stage);

    TFormWork* work_ = nullptr;
    TFGPS* gps_ = nullptr;
    bool ended_ = false;
};

} // namespace kv::work
