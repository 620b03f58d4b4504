#include "TFormSplash.h"

#include "TFGPS.h"
#include "TFormWork.h"
#include "WorkLayout.h"
#include "WorkLog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace kv::work {
namespace {

QFont arialPx(int px)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    return f;
}

void paintBackground(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

TFormSplash::TFormSplash(QSize screen)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("ОБРАБОТКА"));
    setFixedSize(layout::kSplash);
    move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
    paintBackground(this, Qt::black);

    LStart = new QLabel(QStringLiteral("Загрузка"), this);
    LStart->setFont(arialPx(16));
    LStart->move(8, 454);
    LStart->resize(520, 22);
    SetStatusColour(QColor(0, 128, 255));

    lVersion = new QLabel(QStringLiteral("Версия: 190205"), this);
    lVersion->setFont(arialPx(13));
    lVersion->setStyleSheet(QStringLiteral("color: white;"));
    lVersion->move(536, 454);
    lVersion->adjustSize();

    pGauge = new QFrame(this);
    pGauge->setFrameStyle(QFrame::Box | QFrame::Plain);
    pGauge->setLineWidth(1);
    pGauge->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px solid white; }"));
    Shape2 = new QWidget(pGauge);
    paintBackground(Shape2, QColor(0, 128, 255));
    Panel1 = new QWidget(pGauge);
    paintBackground(Panel1, Qt::black);

    pb = new QProgressBar(this);
    pb->hide();

    Timer1 = new QTimer(this);
    Timer1->setInterval(kTickMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer2 = new QTimer(this);
    Timer2->setInterval(kTickMs);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });

    // Creation.
    WriteWorkLog(QStringLiteral("Включение программы обработки"));
    pGauge->setGeometry(gaugeRect(size()));
    pGauge->raise();
    pb->setGeometry(progressBarRect(pGauge->geometry()));
    StageCounter = 0;
    SetShape2Width(0);
    Timer1->start();
}

void TFormSplash::attach(TFormWork* work, TFGPS* gps)
{
    work_ = work;
    gps_ = gps;
}

void TFormSplash::SetStatus(const QString& text)
{
    LStart->setText(text);
    LStart->repaint();
}

void TFormSplash::SetStatusColour(const QColor& colour)
{
    QPalette pal = LStart->palette();
    pal.setColor(QPalette::WindowText, colour);
    LStart->setPalette(pal);
    // Painted now, like the text: a failure message is followed by a wait
    // that paints nothing, and must not stay in the old colour through it.
    LStart->repaint();
}

QString TFormSplash::status() const
{
    return LStart->text();
}

QColor TFormSplash::statusColour() const
{
    return LStart->palette().color(QPalette::WindowText);
}

void TFormSplash::SetShape2Width(int width)
{
    // Inside the gauge's 1 px border: the strip on the left, Panel1 the rest.
    const int inner = layout::kGauge.width() - 2;
    const int w = std::clamp(width, 0, inner);
    Shape2->setGeometry(1, 1, w, layout::kGauge.height() - 2);
    Shape2->setVisible(w > 0);
    Panel1->setGeometry(1 + w, 1, inner - w, layout::kGauge.height() - 2);
}

int TFormSplash::shape2Width() const
{
    return Shape2->isVisibleTo(pGauge) ? Shape2->width() : 0;
}

void TFormSplash::Timer1Timer()
{
    SetStatus(QStringLiteral("Загрузка..."));
    ++StageCounter;
    SetShape2Width(10 * StageCounter);
    repaint();
    const int stage = StageCounter;
    if (stage == 11 || stage == 12 || stage == 13 || stage == 14 || stage == kStartStages) {
        // No tick while a stage runs (the track reader lets events run).
        // The ticks resume however the stage ends: a stage that fails must
        // not leave the program standing on the splash, where its exit
        // command (run from the last stage on) would never come.
        Timer1->stop();
        struct Resume {
            QTimer* timer;
            bool last;
            ~Resume()
            {
                if (!last)
                    timer->start();
            }
        } resume{Timer1, stage == kStartStages};
        runStage(stage);
    }
}

void TFormSplash::runStage(int stage)
{
    if (!work_)
        return;
    switch (stage) {
    case 11:
        SetStatus(QStringLiteral("Загрузка сохранений..."));
        work_->work.LoadSaves();
        break;
    case 12:
        SetStatus(QStringLiteral("Поиск GPS приемника..."));
        work_->work.ReadGnssSettings();
        break;
    case 13:
        SetStatus(QStringLiteral("Настройка интерфейса..."));
        work_->work.PrepareInterface();
        work_->CentreOnScreen();
        break;
    case 14:
        SetStatus(QStringLiteral("Загрузка трека..."));
        work_->work.LoadTrack();
        break;
    case kStartStages:
        SetStatus(QStringLiteral("Запуск таймера слежения комманд..."));
        work_->StartCommandTimer();
        // An exit queued during the start-up (a termination signal) has just
        // run and begun the shutdown: the reader and the work screen stay off.
        if (Timer2->isActive())
            break;
        SetStatus(QStringLiteral("Запуск таймера слежения GNSS..."));
        if (gps_)
            gps_->btStartGPSClick();
        SetStatus(QStringLiteral("Отображаем форму обработки..."));
        work_->show();
        work_->activateWindow();
        hide();
        // Only now, with the reader running, may a box wait for a touch.
        work_->work.ShowTrackMessages();
        break;
    default:
        break;
    }
}

void TFormSplash::StartShutdown()
{
    SetShape2Width(0);
    StageCounter = 0;
    show();
    Timer2->start();
}

void TFormSplash::Timer2Timer()
{
    SetStatus(QStringLiteral("Завершение работы..."));
    ++StageCounter;
    SetShape2Width(20 * StageCounter);
    repaint();
    if (StageCounter < kStopStages)
        return;
    Timer2->stop();
    SetStatus(QStringLiteral("Закрываем форму GPS..."));
    if (gps_)
        gps_->close();
    SetStatus(QStringLiteral("Закрываем форму Work..."));
    if (work_)
        work_->close();
    SetStatus(QStringLiteral("Закрываем форму Splash..."));
    close();
}

void TFormSplash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void TFormSplash::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    Timer1->stop();
    Timer2->stop();
    if (!ended_) {
        ended_ = true;
        if (onProgramEnd)
            onProgramEnd();
    }
}

} // namespace kv::work
