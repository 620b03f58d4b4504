/*
 * Draws A-B guidance lines and POI pins on the coverage map, and fills map.target with what the
 * lightbar steers to. POIs come from POI.ini in the current field's folder into aPOI. In lightbar
 * mode 1, SearchCoverage writes the target from the stored track. In mode 2, layOutPair picks the
 * nearest A-B line and writes the target from its samples. UpdateLightbar only reads map.target,
 * so it sees whatever those calls left in it.
 */
#include "Guidance.h"

#include "common/NumberForm.h"
#include "work/core/FieldWork.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace kv::work {

Guidance::Guidance(FieldWork& work)
    : work_(work)
{
}

QString Guidance::poiPath() const
{
    return work_.registry.fieldDir(work_.state.FieldNumber) + QStringLiteral("POI.ini");
}

void Guidance::LoadPois()
{
    kv::work::LoadPois(poiPath(), aPOI);
}

std::optional<QString> Guidance::AddPoi(const QString& kind)
{
    // When AppendPoi fails, aPOI stays unchanged.
    const std::optional<int> i = AppendPoi(poiPath(), kind, work_.aView);
    if (!i)
        return std::nullopt;
    // Reloading puts the new point into aPOI, so it is drawn on the next redraw.
    LoadPois();
    return poiName(kind, *i);
}

namespace {

// The part of a segment inside a rectangle (Liang-Barsky); false when none.
// Lines many times longer than the picture are drawn only where they can
// touch it: the ends move to just outside the picture, so what it shows is
// the same line.
bool clipSegment(QLineF& line, const QRectF& r)
{
    // For the segment (-100,50)-(100,50) in the box 0..200 by 0..100: t0 becomes 0.5 and t1 stays
    // 1, so the result is (0,50)-(100,50).
    const double x0 = line.x1(), y0 = line.y1();
    const double dx = line.x2() - x0, dy = line.y2() - y0;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - r.left(), r.right() - x0, y0 - r.top(), r.bottom() - y0};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this edge and outside it cannot enter the box.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    line = QLineF(x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy);
    return true;
}

void drawClipped(QPainter& painter, const QRectF& area, QPoint a, QPoint b)
{
    QLineF l(a, b);
    // When both ends are inside, the integer points are drawn as they are, without clipping.
    if (area.contains(a) && area.contains(b))
        painter.drawLine(a, b);
    else if (clipSegment(l, area))
        painter.drawLine(l);
}

} // namespace

void Guidance::debugLabel(CoverageMap& map, int n, const QString& text) const
{
    if (map.input().DebugMode && map.debugLabel)
        map.debugLabel(n, text);
}

void Guidance::SearchCoverage(CoverageMap& map)
{
    const MapInput& in = map.input();
    // Only lightbar mode 1 searches. Both branches write their result into map.target.
    if (in.FuncLine != 1 || !in.track)
        return;
    if (useReferenceSearch)
        nearestSprayedScan(*in.track, in.trackCount, map.transform(), in.UTM_X, in.UTM_Y, map.target);
    else
        search.search(*in.track, in.trackCount, map.transform(), in.UTM_X, in.UTM_Y, map.target);
}

void Guidance::DrawPoisAndLines(QPainter& painter, CoverageMap& map)
{
    const MapInput& in = map.input();
    // A zero easting or northing counts as no position, so neither lines nor pins are drawn.
    if (aPOI.empty() || in.UTM_X == 0 || in.UTM_Y == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (work_.state.FuncAB) {
        // Each B pairs with the latest A before it; the last pair decides
        // the guidance.
        bool haveA = false;
        PlaneXY a;
        // For A1 B1 A2 B2, the pairs are (A1,B1) and (A2,B2). A B before any A is skipped, and A B
        // B pairs both Bs with the same A.
        for (const TPOI& p : aPOI) {
            if (p.TYPE == QLatin1String("A")) {
                a = {p.UTM_X, p.UTM_Y};
                haveA = true;
            } else if (p.TYPE == QLatin1String("B") && haveA) {
                layOutPair(painter, map, a, {p.UTM_X, p.UTM_Y});
            }
        }
    }
    if (work_.state.FuncPOI)
        drawPins(painter, map);
}

void Guidance::layOutPair(QPainter& painter, CoverageMap& map, PlaneXY a, PlaneXY b)
{
    const std::optional<double> c = CalcAzimut(a, b);
    if (!c)
        return; // A and B coincide
    const MapInput& in = map.input();
    const MapTransform& t = map.transform();
    const bool mode2 = in.FuncLine == 2;
    calcAzimut = *c;
    GuidanceTarget& target = map.target;
    // Mode 2 restarts the choice for each pair, so the last pair drawn decides the target.
    if (mode2) {
        target.MinLine = GuidanceTarget::kNone;
        lineErrors = 0;
    }
    const double spacing = in.WIDTH * in.WidthK;
    const int cx = map.MapCenterX, cy = map.MapCenterY;
    painter.setPen(QPen(QColor::fromRgb(guidecolor::Lines), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    bool chosen = false;
    AbLine best;
    // The picture with a margin wider than the pens.
    const QRectF area = QRectF(QPointF(0, 0), QSizeF(map.size())).adjusted(-16, -16, 16, 16);
    for (int f = -ablines::kHalf; f <= ablines::kHalf; ++f) {
        const AbLine line = abLine(a, b, calcAzimut, spacing, f);
        const auto pS = pixelOffset(t, line.S);
        const auto pE = pixelOffset(t, line.E);
        if (!pS || !pE) {
            // No finite pixel: neither chosen nor drawn.
            if (mode2)
                ++lineErrors;
            continue;
        }
        if (mode2) {
            // A line's closeness is the sum of its two ends' pixel distances from the vehicle at
            // the map centre.
            const double d = std::sqrt(double(pS->x) * pS->x + double(pS->y) * pS->y)
                + std::sqrt(double(pE->x) * pE->x + double(pE->y) * pE->y);
            // The choice starts from no line at all rather than from
            // 100000 px: lines 26 A-B lengths long easily sum to more than
            // that when zoomed in (150 m at 32 px/m), and guidance must not
            // vanish on zooming.
            if (!std::isfinite(d))
                ++lineErrors;
            else if (!chosen || d < target.MinLine) {
                target.MinLine = d;
                best = line;
                chosen = true;
            }
        }
        drawClipped(painter, area, QPoint(cx + pS->x, cy + pS->y), QPoint(cx + pE->x, cy + pE->y));
    }
    if (!mode2)
        return;
    debugLabel(map, 5, QStringLiteral("minline: ") + formatGeneral(target.MinLine));
    debugLabel(map, 10, QString::number(lineErrors) + QStringLiteral(" calcAzimut=") + formatGeneral(calcAzimut));

    // The pixel sum in MinLine has already been shown on label 5. The target is now refilled in
    // metres from the chosen line's samples.
    target = GuidanceTarget{};
    target.NearestX = 0;
    target.NearestY = 0;
    if (!chosen)
        return;
    const LineSamples samples(best, calcAzimut);
    if (samples.count() == 0)
        return;
    // The samples lie on one straight line: drawn as the line from the first
    // sample to the last.
    const auto p1 = pixelOffset(t, samples.at(1));
    const auto pn = pixelOffset(t, samples.at(samples.count()));
    if (p1 && pn) {
        painter.setPen(QPen(QColor::fromRgb(guidecolor::Chosen), 5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        drawClipped(painter, area, QPoint(cx + p1->x, cy + p1->y), QPoint(cx + pn->x, cy + pn->y));
    }
    // A nearest sample with k 0 leaves the default target in place.
    const LineSamples::Nearest n = samples.nearest({in.UTM_X, in.UTM_Y});
    if (n.k > 0) {
        target.MinLine = n.distance;
        target.NearestX = n.point.x;
        target.NearestY = n.point.y;
    }
}

void Guidance::drawPins(QPainter& painter, CoverageMap& map) const
{
    const MapTransform& t = map.transform();
    constexpr double r = 30; // pixels at every zoom
    const QColor red = QColor::fromRgb(guidecolor::Pin);
    QFont font = painter.font();
    font.setPointSize(20);
    painter.setFont(font);
    const QFontMetrics fm(font);
    for (const TPOI& p : aPOI) {
        const auto o = pixelOffset(t, {p.UTM_X, p.UTM_Y});
        if (!o)
            continue;
        const double px = map.MapCenterX + o->x, py = map.MapCenterY + o->y;
        auto rd = [](double v) { return int(std::lrint(v)); };
        painter.setPen(QPen(red, 1));
        painter.setBrush(red);
        // The pin's tip points at the POI, with a red head and a white inner disc above it, all
        // sized in pixels.
        const QPoint tri[3] = {QPoint(rd(px), rd(py)), QPoint(rd(px - r + r / 11), rd(py - 2 * r + r / 5)),
                               QPoint(rd(px + r - r / 11), rd(py - 2 * r + r / 5))};
        painter.drawPolygon(tri, 3);
        // Boxes from the top-left corner to the bottom-right one, the latter
        // outside the figure.
        const QRect head(QPoint(rd(px - r), rd(py - 3 * r - r / 5)), QPoint(rd(px + r) - 1, rd(py - r - r / 5) - 1));
        painter.drawEllipse(head);
        painter.setBrush(Qt::white);
        const QRect inner(QPoint(rd(px - r + r / 5), rd(py - 3 * r)), QPoint(rd(px + r - r / 5) - 1, rd(py - r - 2 * r / 5) - 1));
        painter.drawEllipse(inner);
        const double w = fm.horizontalAdvance(p.NAME), h = fm.height();
        // The opaque white background sits behind the name only, and is switched back off before
        // the next pin.
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::white);
        painter.drawText(QRect(rd(px - w / 2), rd(py - 3 * r + h / 4), int(w) + 1, int(h)), Qt::AlignLeft | Qt::AlignTop,
                         p.NAME);
        painter.setBackgroundMode(Qt::TransparentMode);
    }
    // This keeps later shapes from being filled with the pins' last brush.
    painter.setBrush(Qt::NoBrush);
}

void Guidance::UpdateLightbar(QPainter& painter, CoverageMap& map)
{
    const MapInput& in = map.input();
    if (in.FuncLine <= 0)
        return;
    const GuidanceTarget& t = map.target;
    int sx = 0, sy = 0;
    // Only a target closer than kShowLimit gets screen coordinates; otherwise the lightbar
    // receives 0 as the offset.
    const bool near = t.MinLine < lightbar::kShowLimit;
    if (near) {
        sx = map.MapToScreenX(t.NearestX, t.NearestY);
        sy = map.MapToScreenY(t.NearestX, t.NearestY);
    }
    // The line to the target is drawn only in debug mode, and only when Update returns true.
    if (lightbar.Update(in.FuncLine, t.MinLine, in.WIDTH, sx) && in.DebugMode) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor::fromRgb(guidecolor::Target), 3));
        painter.drawLine(map.MapCenterX, map.MapCenterY, map.MapCenterX + sx, map.MapCenterY + sy);
    }
}

} // namespace kv::work
