/*
 * Joins the work screen to the guidance core, which holds points of interest, lightbar state and
 * coverage search. Calls are forwarded to Guidance, and its lightbar state is then copied into a
 * text label and rows of LampBox widgets. SetupLightbar must run before lamps can be shown: until
 * then lLine is null and showLightbar and PaletteChanged do nothing on screen.
 */
#include "WorkGuide.h"

#include "TFormWork.h"
#include "WorkLayout.h"

#include "work/guide/Measurement.h"
#include "work/map/MapPalette.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace kv::work {

LampBox::LampBox(QWidget* parent)
    : QWidget(parent)
{
    resize(lightbar::kLampWidth, lightbar::kLampHeight);
}

void LampBox::setColours(QRgb fill, QRgb outline)
{
    // Skips the repaint when nothing changed, since showLightbar sets every lamp on each lightbar
    // update.
    if (fill == fill_ && outline == outline_)
        return;
    fill_ = fill;
    outline_ = outline;
    update();
}

void LampBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(QColor::fromRgb(outline_), 1));
    p.setBrush(QColor::fromRgb(fill_));
    // One pixel is taken off the width and height so that the 1-pixel outline stays inside the
    // widget.
    p.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 4, 4);
}

WorkGuide::WorkGuide(TFormWork& form)
    : guidance(form.work)
    , form_(form)
{
}

void WorkGuide::LoadPois()
{
    guidance.LoadPois();
}

void WorkGuide::ReleasePois()
{
    guidance.aPOI.clear();
}

void WorkGuide::Measure()
{
    kv::work::Measure(form_.work);
}

void WorkGuide::AddPoi(const QString& kind)
{
    const std::optional<QString> name = guidance.AddPoi(kind);
    // With no name there is no new point: no notice is shown and tPOI is not started.
    if (!name)
        return;
    form_.tPOI->start();
    form_.lPOIName->setText(*name);
    QWidget* notice = form_.pPOI;
    // Centres the notice in PMap; with the default rounding mode lrint ties to even, e.g. (800 -
    // 301) / 2 = 249.5 gives 250.
    const int left = int(std::lrint((form_.PMap->width() - notice->width()) / 2.0));
    const int top = int(std::lrint((form_.PMap->height() - notice->height()) / 2.0));
    notice->move(left, top);
    notice->raise();
    notice->show();
}

void WorkGuide::SetupLightbar(QWidget* pLine)
{
    const LightbarLayout l = lightbarLayout(pLine->width());
    lLine = new QLabel(QStringLiteral("00,000"), pLine);
    QFont f(QStringLiteral("Courier New"));
    f.setPixelSize(27);
    f.setBold(true);
    lLine->setFont(f);
    lLine->setAlignment(Qt::AlignCenter);
    lLine->setAutoFillBackground(true);
    lLine->setGeometry(l.labelLeft, (pLine->height() - lightbar::kLabelHeight) / 2, lightbar::kLabelWidth,
                       lightbar::kLabelHeight);
    const int lampTop = (pLine->height() - lightbar::kLampHeight) / 2;
    for (int k = 0; k < lightbar::kLamps; ++k) {
        sL[std::size_t(k)] = new LampBox(pLine);
        sL[std::size_t(k)]->move(l.left[std::size_t(k)], lampTop);
        sR[std::size_t(k)] = new LampBox(pLine);
        sR[std::size_t(k)]->move(l.right[std::size_t(k)], lampTop);
    }
    // Starts black with white text whatever palette colours PaletteChanged stored earlier; the
    // next palette switch replaces them.
    blank_ = 0xff000000;
    outline_ = 0xffffffff;
    QPalette pal = lLine->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(blank_));
    pal.setColor(QPalette::WindowText, QColor::fromRgb(outline_));
    lLine->setPalette(pal);
    showLightbar();
}

void WorkGuide::PaletteChanged(const MapPalette& palette)
{
    blank_ = palette.formBackground;
    outline_ = palette.lineText;
    // Colours are stored even without a lightbar, but there are no widgets to repaint yet.
    if (!lLine)
        return;
    QPalette pal = lLine->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(blank_));
    pal.setColor(QPalette::WindowText, QColor::fromRgb(outline_));
    lLine->setPalette(pal);
    showLightbar();
}

void WorkGuide::showLightbar()
{
    if (!lLine)
        return;
    lLine->setText(guidance.lightbar.lLine);
    auto colour = [this](Lamp lamp) {
        switch (lamp) {
        case Lamp::Off:
            return lampcolor::Off;
        case Lamp::Green:
            return lampcolor::Green;
        case Lamp::Red:
            return lampcolor::Red;
        // A blank lamp takes the form background, so it blends into the panel while keeping its
        // outline.
        case Lamp::Blank:
            break;
        }
        return blank_;
    };
    for (std::size_t k = 0; k < sL.size(); ++k) {
        sL[k]->setColours(colour(guidance.lightbar.left[k]), outline_);
        sR[k]->setColours(colour(guidance.lightbar.right[k]), outline_);
    }
}

void WorkGuide::SearchCoverage(CoverageMap& map)
{
    guidance.SearchCoverage(map);
}

void WorkGuide::DrawPoisAndLines(QPainter& painter, CoverageMap& map)
{
    guidance.DrawPoisAndLines(painter, map);
}

void WorkGuide::UpdateLightbar(QPainter& painter, CoverageMap& map)
{
    guidance.UpdateLightbar(painter, map);
    // The core updates its lightbar state first; the widgets are then refreshed from that state.
    showLightbar();
}

} // namespace kv::work
