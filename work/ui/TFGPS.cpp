/*
 * Wraps the reader held by FieldWork in a window: both buttons and the timer each forward to one
 * reader call, and the reader switches the timer through SetReadTimer. Closing stops the timer and
 * then the reader.
 */
#include "TFGPS.h"

#include "work/core/FieldWork.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>

namespace kv::work {

TFGPS::TFGPS(FieldWork& work)
    : work_(work)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("GPS"));
    btStartGPS = new QPushButton(QStringLiteral("START GPS"), this);
    btStopGPS = new QPushButton(QStringLiteral("STOP GPS"), this);
    btStopGPS->move(0, 40);
    // The lambdas use this as their context object, so Qt drops the connections when the window is
    // destroyed.
    connect(btStartGPS, &QPushButton::clicked, this, [this] { btStartGPSClick(); });
    connect(btStopGPS, &QPushButton::clicked, this, [this] { btStopGPSClick(); });
    tGPSread = new QTimer(this);
    tGPSread->setInterval(kReadTickMs);
    connect(tGPSread, &QTimer::timeout, this, [this] { tGPSreadTimer(); });
    work_.reader.reset();
}

void TFGPS::btStartGPSClick()
{
    work_.reader.StartGnss();
}

void TFGPS::btStopGPSClick()
{
    work_.reader.StopGnss();
}

void TFGPS::tGPSreadTimer()
{
    work_.reader.tGPSreadTimer();
}

void TFGPS::SetReadTimer(bool enabled)
{
    if (enabled)
        tGPSread->start();
    else
        tGPSread->stop();
}

void TFGPS::closeEvent(QCloseEvent* event)
{
    // The timer goes first, so no poll tick runs after StopGnss.
    tGPSread->stop();
    work_.reader.StopGnss();
    QWidget::closeEvent(event);
}

} // namespace kv::work
