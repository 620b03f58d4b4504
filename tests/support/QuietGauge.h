#pragma once
// A progress panel nobody looks at: for runs where only the calendar's work
// counts (fuzzing, torn tracks, the export's benchmark).
#include "calendar/export/GaugePanel.h"

namespace kv::test {

class QuietGauge : public kv::calendar::GaugePanel {
public:
    void centre() override {}
    void show() override {}
    void hide() override {}
    void setText(const QString&) override {}
    void setRange(qint64, qint64 hi) override { max_ = hi; }
    void setPosition(qint64) override {}
    qint64 maximum() const override { return max_; }
    void setColour(Colour) override {}
    void processEvents() override {}

private:
    qint64 max_ = 0;
};

} // namespace kv::test
