#pragma once
// The calendar's progress panel as the export, the upload and the e-mail
// drive it: the panel pGauge with its bar Gauge and its text line lGauge.
// The calendar screen implements it; tests record what is shown.
#include <QString>
#include <QtGlobal>

namespace kv::calendar {

class GaugePanel {
public:
    enum class Colour { Green, Red };

    virtual ~GaugePanel() = default;

    // Places the panel in the middle of the form.
    virtual void centre() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // lGauge.
    virtual void setText(const QString& text) = 0;
    // Gauge: its range, its position, its colour.
    virtual void setRange(qint64 minimum, qint64 maximum) = 0;
    virtual void setPosition(qint64 position) = 0;
    virtual qint64 maximum() const = 0;
    virtual void setColour(Colour colour) = 0;
    // Lets pending window events run (paints, timers, input), so the panel
    // moves while the work goes on; called after every track line.
    virtual void processEvents() = 0;
};

} // namespace kv::calendar
