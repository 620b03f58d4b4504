#pragma once
// Ties the export, the upload and the e-mail to the calendar screen: key E
// and the hidden Button1 run the export, which presses the hidden bHTTP when
// it is done; bHTTP runs the upload, bSync the e-mail. The screen's progress
// panel pGauge shows how they go. While one of them lets window events run,
// the screen's keys and touches wait (the screen's DeferredInput) and run
// after it, so the current field cannot change under it.
#include "GaugePanel.h"
#include "KmlExport.h"
#include "TrackMail.h"
#include "TrackUpload.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QPushButton;

namespace kv::calendar {

class TfmCalendar;

// The screen's pGauge, Gauge and lGauge as the export drives them. The bar
// is redrawn only when it moves by a pixel, and window events run at most
// every kEventsEveryMs, so a long track is not slowed down by its own
// progress bar.
class FormGauge : public GaugePanel {
public:
    explicit FormGauge(TfmCalendar& form);
    static constexpr qint64 kEventsEveryMs = 15;

    void centre() override;
    void show() override;
    void hide() override;
    void setText(const QString& text) override;
    void setRange(qint64 minimum, qint64 maximum) override;
    void setPosition(qint64 position) override;
    qint64 maximum() const override { return maximum_; }
    void setColour(Colour colour) override;
    void processEvents() override;

private:
    void showPosition();

    TfmCalendar& form_;
    QString greenStyle_;
    Colour colour_ = Colour::Green;
    qint64 minimum_ = 0;
    qint64 maximum_ = 100;
    qint64 position_ = 0;
    int scale_ = 1;       // bar units per step of the widget (it counts in int)
    int shownPixel_ = -1; // the bar's filled width last drawn
    QElapsedTimer sinceEvents_;
};

class CalendarExport : public QObject {
public:
    // Lives no longer than the form, whose children its buttons become.
    explicit CalendarExport(TfmCalendar& form);

    QPushButton* bHTTP = nullptr; // "bHTTP", hidden: the upload
    QPushButton* bSync = nullptr; // "bSync", hidden: the e-mail

    // Key E: the export, then the upload when the export went through.
    void ExportKml();
    void bHTTPClick();
    void bSyncClick();

    const KmlExport& exporter() const { return export_; }

protected:
    // Esc while an operation runs: break it off and close afterwards.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadList();
    void closeIfWanted();

    TfmCalendar& form_;
    FormGauge gauge_;
    KmlExport export_;
    TrackUpload upload_;
    TrackMail mail_;
    int running_ = 0; // operations under way (the export runs the upload inside it)
    bool closeWanted_ = false; // Esc came while an operation ran
};

} // namespace kv::calendar
