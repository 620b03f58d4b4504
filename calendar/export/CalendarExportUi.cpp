#include "CalendarExportUi.h"

#include "DurableFile.h"
#include "calendar/ui/TfmCalendar.h"

#include "common/KeyCodes.h"
#include "common/Platform.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <climits>

namespace kv::calendar {

FormGauge::FormGauge(TfmCalendar& form)
    : form_(form)
    , greenStyle_(form.Gauge->styleSheet())
{
}

void FormGauge::centre()
{
    form_.pGauge->move((form_.width() - form_.pGauge->width()) / 2, (form_.height() - form_.pGauge->height()) / 2);
}

void FormGauge::show()
{
    form_.pGauge->show();
    form_.pGauge->raise();
}

void FormGauge::hide()
{
    form_.pGauge->hide();
}

void FormGauge::setText(const QString& text)
{
    form_.lGauge->setText(text);
}

void FormGauge::setRange(qint64 minimum, qint64 maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    scale_ = int(std::max<qint64>(1, maximum / INT_MAX + 1));
    form_.Gauge->setRange(int(minimum / scale_), int(maximum / scale_));
    shownPixel_ = -1;
    showPosition();
}

void FormGauge::setPosition(qint64 position)
{
    position_ = position;
    const qint64 span = maximum_ - minimum_;
    const int pixel = span > 0 ? int(std::clamp<qint64>((position - minimum_) * form_.Gauge->width() / span, 0, form_.Gauge->width())) : 0;
    if (pixel != shownPixel_)
        showPosition();
}

void FormGauge::showPosition()
{
    const qint64 span = maximum_ - minimum_;
    shownPixel_ = span > 0 ? int(std::clamp<qint64>((position_ - minimum_) * form_.Gauge->width() / span, 0, form_.Gauge->width())) : 0;
    form_.Gauge->setValue(int(std::clamp(position_, minimum_, maximum_) / scale_));
}

void FormGauge::setColour(Colour colour)
{
    if (colour == colour_)
        return;
    colour_ = colour;
    form_.Gauge->setStyleSheet(colour == Colour::Red
                                   ? greenStyle_ + QStringLiteral(" QProgressBar::chunk { background-color: rgb(255,0,0); }")
                                   : greenStyle_);
}

void FormGauge::processEvents()
{
    if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kEventsEveryMs)
        return;
    platform().processEvents();
    sinceEvents_.start();
}

CalendarExport::CalendarExport(TfmCalendar& form)
    : form_(form)
    , gauge_(form)
    , export_(gauge_, [this](int k) { return form_.PolygonArea(k); })
    , upload_(gauge_, [this] { reloadList(); })
    , mail_(gauge_, [this] { reloadList(); })
{
    // Never visible: they only tie the operations to controls.
    bHTTP = new QPushButton(QStringLiteral("bHTTP"), &form);
    bHTTP->setObjectName(QStringLiteral("bHTTP"));
    bHTTP->hide();
    connect(bHTTP, &QPushButton::clicked, this, [this] { bHTTPClick(); });
    bSync = new QPushButton(QStringLiteral("bSync"), &form);
    bSync->setObjectName(QStringLiteral("bSync"));
    bSync->hide();
    connect(bSync, &QPushButton::clicked, this, [this] { bSyncClick(); });

    form.setExportHandler([this] { ExportKml(); });
    // What an export killed before its renames left behind goes now.
    removeStaleExportFiles();
    // Installed after the screen's DeferredInput, so this filter sees Esc
    // first: the exit key acts at once, everything else waits there.
    form.installEventFilter(this);
}

void CalendarExport::ExportKml()
{
    if (running_)
        return;
    // The keys pressed during the export and the upload it starts run
    // after both.
    DeferredInput::Step step(form_.input());
    ++running_;
    const bool exported = export_.ExportKml();
    --running_;
    if (exported && !closeWanted_)
        bHTTP->click(); // the export ends by starting the upload
    closeIfWanted();
}

void CalendarExport::bHTTPClick()
{
    if (running_)
        return;
    DeferredInput::Step step(form_.input());
    ++running_;
    upload_.bHTTPClick(export_.files());
    --running_;
    closeIfWanted();
}

void CalendarExport::bSyncClick()
{
    if (running_)
        return;
    DeferredInput::Step step(form_.input());
    ++running_;
    mail_.bSyncClick(export_.files());
    --running_;
    closeIfWanted();
}

void CalendarExport::closeIfWanted()
{
    if (closeWanted_ && !running_) {
        form_.input().discard(); // what waited behind the exit key is dropped with the program
        form_.close();
    }
}

void CalendarExport::reloadList()
{
    form_.LoadFieldList();
}

bool CalendarExport::eventFilter(QObject* watched, QEvent* event)
{
    if (running_ && event->type() == QEvent::KeyPress && virtualKey(*static_cast<QKeyEvent*>(event)) == VK_ESCAPE) {
        // The exit key still ends the program while the server is slow:
        // stop the wait, then close once the operation has unwound.
        closeWanted_ = true;
        upload_.cancel();
        mail_.cancel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kv::calendar
