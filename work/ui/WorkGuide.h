#pragma once
// Guidance, points of interest and area measurement on the work screen: the
// lightbar's label and lamps inside pLine, the new-point notice, and the map
// layers of kvworkguide. Thin: the logic lives in work/guide.
#include "WorkFeatures.h"
#include "work/guide/Guidance.h"

#include <QRgb>
#include <QWidget>
#include <array>

class QLabel;

namespace kv::work {

class TFormWork;

// One lamp: a 17 x 41 rounded rectangle.
class LampBox : public QWidget {
public:
    explicit LampBox(QWidget* parent);
    void setColours(QRgb fill, QRgb outline);
    QRgb fill() const { return fill_; }
    QRgb outline() const { return outline_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb fill_ = 0xff000000;
    QRgb outline_ = 0xffffffff; // white until the first palette switch
};

class WorkGuide : public WorkFeatures {
public:
    explicit WorkGuide(TFormWork& form);

    void LoadPois() override;
    void SetupLightbar(QWidget* pLine) override;
    void PaletteChanged(const MapPalette& palette) override;
    void Measure() override;
    void AddPoi(const QString& kind) override;
    void ReleasePois() override;

    void SearchCoverage(CoverageMap& map) override;
    void DrawPoisAndLines(QPainter& painter, CoverageMap& map) override;
    void UpdateLightbar(QPainter& painter, CoverageMap& map) override;

    Guidance guidance;
    QLabel* lLine = nullptr;
    std::array<LampBox*, lightbar::kLamps> sL{}; // sL0 .. sL9
    std::array<LampBox*, lightbar::kLamps> sR{}; // sR0 .. sR9

private:
    void showLightbar();

    TFormWork& form_;
    QRgb blank_ = 0xff000000;   // the work form's background
    QRgb outline_ = 0xffffffff; // lLine text colour
};

} // namespace kv::work
