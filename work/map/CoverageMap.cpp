/*
 * Keeps the off-screen picture dBuffer and redraws it around the vehicle. CreateMapBuffer must run
 * first, because Draw and TakePicture depend on a non-null buffer. Draw stores the input and
 * transform, fills the background, and calls DrawCoverage, which resets the guidance target and
 * stats and then runs the fast or reference pass. After that it opens a QPainter for the layers,
 * the frame and the vehicle. TakePicture moves the finished picture out and takes the caller's
 * spare image as the next surface.
 */
#include "CoverageMap.h"

#include "MapZoom.h"
#include "Raster.h"
#include "common/NumberForm.h"

#include <cmath>

namespace kv::work {

QImage CoverageMap::CreateMapBuffer(QSize size)
{
    // dBuffer is left unpainted here, which is harmless because Draw fills it completely before
    // anything else.
    dBuffer = QImage(size, QImage::Format_RGB32);
    DayMode = false;
    MapCenterX = size.width() / 2;
    MapCenterY = size.height() / 2;
    QImage first(size, QImage::Format_RGB32);
    // The returned picture is separate from dBuffer.
    PaintBlank(first, nightPalette());
    return first;
}

void CoverageMap::PaintBlank(QImage& picture, const MapPalette& pal)
{
    if (picture.isNull())
        return;
    picture.fill(pal.mapBackground);
    QPainter p(&picture);
    p.setPen(QPen(QColor::fromRgb(pal.mapFrame), 1));
    const int w = picture.width(), h = picture.height();
    // The four lines trace the outermost row and column of pixels.
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.drawLine(w - 1, h - 1, 0, h - 1);
    p.drawLine(0, h - 1, 0, 0);
}

void CoverageMap::Draw(const MapInput& in, MapLayers* layers)
{
    if (dBuffer.isNull())
        return;
    // The layers read input() and transform() through the map, so both must be set before
    // DrawCoverage.
    input_ = in;
    transform_ = MapTransform::make(in.Zoom, in.AZIMUT, in.UTM_X, in.UTM_Y);
    // Raster writes straight into the buffer's pixels, and the QPainter is opened only after that
    // writing is finished.
    Raster raster(dBuffer);
    raster.fill(palette(DayMode).mapBackground);
    DrawCoverage(in, layers);
    QPainter p(&dBuffer);
    if (layers)
        layers->DrawPoisAndLines(p, *this);
    DrawMapFrame(p);
    DrawVehicle(p, in);
    if (layers)
        layers->UpdateLightbar(p, *this);
}

QImage CoverageMap::TakePicture(QImage spare)
{
    QImage done = std::move(dBuffer);
    // A spare of a different size or format is dropped, and a fresh image is allocated instead.
    if (!spare.isNull() && spare.size() == done.size() && spare.format() == done.format())
        dBuffer = std::move(spare);
    else
        dBuffer = QImage(done.size(), QImage::Format_RGB32);
    return done;
}

void CoverageMap::DrawCoverage(const MapInput& in, MapLayers* layers)
{
    // Target and stats are reset before the empty-track return, but BlockX, BlockY and ViewBlocks
    // keep their last values in that case.
    target = GuidanceTarget{};
    stats_ = CoverageStats{};
    if (in.trackCount == 0 || !in.track)
        return;
    BlockX = vehicleBlock(in.UTM_X);
    BlockY = vehicleBlock(in.UTM_Y);
    ViewBlocks = viewBlocks(in.Zoom);
    if (in.DebugMode && debugLabel)
        debugLabel(5, QStringLiteral("iZoom=") + formatGeneral(in.Zoom) + QStringLiteral(" / vZoom=") + formatGeneral(ViewBlocks));
    if (layers)
        layers->SearchCoverage(*this);

    CoverageInput ci;
    ci.track = in.track;
    ci.trackCount = in.trackCount;
    ci.utmX = in.UTM_X;
    ci.utmY = in.UTM_Y;
    ci.transform = transform_;
    ci.centerX = MapCenterX;
    ci.centerY = MapCenterY;
    ci.minSpeed = in.MinSpeed;
    ci.maxSpeed = in.MaxSpeed;
    ci.funcSquare = in.FuncSquare;
    Raster raster(dBuffer);
    if (useReferencePass)
        drawCoverageReference(raster, ci, &stats_);
    else
        pass_.draw(raster, ci, index_, &stats_);
}

void CoverageMap::DrawMapFrame(QPainter& p) const
{
    const int w = dBuffer.width(), h = dBuffer.height();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor::fromRgb(palette(DayMode).mapFrame), 1));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.drawLine(w - 1, h - 1, 0, h - 1);
    p.drawLine(0, h - 1, 0, 0);
}

void CoverageMap::DrawVehicle(QPainter& p, const MapInput& in) const
{
    const int cx = MapCenterX, cy = MapCenterY;
    // s is the arrow's half size and r is half the painted width in pixels. For example, Zoom 4,
    // WIDTH 18 and WidthK 1 give s 8 and r 36.
    const int s = int(std::lrint(2 * in.Zoom));
    const int r = int(std::lrint(in.Zoom * in.WIDTH * in.WidthK / 2));
    const int h = dBuffer.height();
    const QColor maroon = QColor::fromRgb(mapcolor::Vehicle);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(maroon, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    if (in.CourseLine) {
        p.setPen(pen);
        p.drawLine(cx - r, h, cx - r, 0);
        p.drawLine(cx + r, h, cx + r, 0);
        pen.setWidth(3);
        p.setPen(pen);
        p.drawLine(cx, h, cx, 0);
    }
    pen.setWidth(3);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The box runs from (cx - r, cy - r) to (cx + r + 1, cy + r), right and
    // bottom edges excluded.
    p.drawEllipse(QRect(cx - r, cy - r, 2 * r + 1, 2 * r));
    p.drawLine(cx - r, cy, cx + r, cy);
    p.setBrush(maroon);
    const QPoint arrow[3] = {QPoint(cx, cy - s), QPoint(cx + s, cy + s), QPoint(cx - s, cy + s)};
    p.drawPolygon(arrow, 3);
    // The painter is left with a 1 px pen and no brush for the layers that draw after it.
    pen.setWidth(1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

} // namespace kv::work
