/*
 * Renders the satellite sky plot into a QImage. skyPosition maps azimuth and elevation to a pixel.
 * drawSkyPlot clears the picture, draws the grey rings and axes, then one labelled circle per
 * satellite. The GPS table is drawn first, so a GLONASS circle covers a GPS one at the same place.
 */
#include "SkyPlot.h"

#include "common/NumberForm.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv::gps {

QPoint skyPosition(int azimuthDeg, int elevationDeg)
{
    const double a = azimuthDeg * std::numbers::pi / 180.0;
    const double r = 90.0 - elevationDeg;
    // Example: azimuth 90 and elevation 0 give r = 90, so x = 96 + 90 = 186 and y = 97 -
    // cos(90°)·90, which rounds to 97.
    return {int(roundHalfEven(96.0 + std::sin(a) * r)), int(roundHalfEven(97.0 - std::cos(a) * r))};
}

namespace {

// An ellipse inside the box (x1,y1)-(x2,y2), right and bottom edges excluded.
void ellipse(QPainter& p, int x1, int y1, int x2, int y2)
{
    p.drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

void drawSatellite(QPainter& p, const Satellite& s)
{
    const QPoint at = skyPosition(s.azimuth, s.elevation);
    const int x = at.x();
    const int y = at.y();
    const QColor c = satelliteColour(s.prn);
    // A satellite with no signal (snr 0 or below) is drawn as a coloured outline on black.
    const QColor fill = s.snr > 0 ? c : colour::black;
    p.setPen(c);
    p.setBrush(fill);
    ellipse(p, x - 10, y - 10, x + 11, y + 10);

    // PRNs 0 to 9 get a leading zero, so 5 shows as "05". The label box below is filled with the
    // circle's fill, so the text sits on the same colour.
    const QString label = (s.prn >= 0 && s.prn <= 9 ? QStringLiteral("0") : QString()) + QString::number(s.prn);
    const QFontMetrics fm(p.font());
    const QRect box(x - 6, y - 7, fm.horizontalAdvance(label), fm.height());
    p.fillRect(box, fill);
    p.setPen(colour::white);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, label);
}

} // namespace

void drawSkyPlot(QImage& image, const SatelliteTable& gps, const SatelliteTable& glonass)
{
    constexpr int n = kSkyPlotSize;
    if (image.size() != QSize(n, n))
        image = QImage(n, n, QImage::Format_RGB32);
    image.fill(colour::black);

    QPainter p(&image);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias); // crisp labels on a small picture
    p.setFont(font);

    p.setPen(colour::grey);
    p.setBrush(colour::black);
    // For n = 208 the ring insets are 0, 26, 52 and 78.
    for (const int inset : {0, n / 8, n / 4, n * 3 / 8})
        ellipse(p, inset, inset, n - inset, n - inset);
    const int half = n / 2;
    const int near = int(n * 0.15);
    const int far = int(n * 0.855);
    p.drawLine(half, 0, half, n);
    p.drawLine(0, half, n, half);
    p.drawLine(near, near, far, far);
    p.drawLine(near, far, far, near);

    for (const SatelliteTable* t : {&gps, &glonass}) {
        // The clamp draws at most kTablePlaces entries per table, and none for a negative count.
        const int shown = std::clamp(t->count, 0, kTablePlaces);
        for (int i = 0; i < shown; ++i)
            drawSatellite(p, t->entries[size_t(i)]);
    }
}

} // namespace kv::gps
