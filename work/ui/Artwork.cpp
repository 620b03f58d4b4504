/*
 * Draws the program's pictures with QPainter into new images. buttonPicture lays a gradient plate
 * and then a pin, a line or a four-corner field on top, chosen by ButtonArt. tileBackground paints
 * a rounded body with a rim on a filled RGB32 image. writeTileBackgrounds saves each of the four
 * day and big combinations under the name tileBackgroundName gives. Each helper sets its own pen
 * and brush before it draws, so the order of calls inside a case only decides what lies on top.
 * plate also leaves antialiasing on for everything drawn after it.
 */
#include "Artwork.h"

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kv::work {
namespace {

// The side of every button picture; plate's inset and the gradient's height are derived from it.
constexpr int kSize = 120;

// A rounded plate that reads well in sunlight: dark body, light rim.
void plate(QPainter& p, const QColor& body)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    // A vertical gradient: 25% lighter than body at the top, 25% darker at the bottom.
    QLinearGradient g(0, 0, 0, kSize);
    g.setColorAt(0, body.lighter(125));
    g.setColorAt(1, body.darker(125));
    p.setPen(QPen(QColor(255, 255, 255), 4));
    p.setBrush(g);
    // Inset by 3 px so the 4 px rim, which lies half on each side of the path, stays inside the
    // image: the rectangle spans 3..117 and the stroke spans 1..119.
    p.drawRoundedRect(QRectF(3, 3, kSize - 6, kSize - 6), 18, 18);
}

void pin(QPainter& p, QPointF tip, double r, const QColor& colour, const QString& label)
{
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip.x() - r * 0.9, tip.y() - r * 1.8);
    // The arc's circle has radius r and its centre at tip.y - 2.1r. The path runs 220 degrees
    // clockwise from 200 degrees and closes back to the tip. For Poi, r = 24 at (60, 104) puts the
    // centre at y 53.6.
    path.arcTo(QRectF(tip.x() - r, tip.y() - r * 3.1, 2 * r, 2 * r), 200, -220);
    path.closeSubpath();
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(colour);
    p.drawPath(path);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // A white disc of diameter 1.3r with the same centre as the arc: its top is tip.y - 2.75r, and
    // adding 0.65r gives tip.y - 2.1r.
    const QRectF head(tip.x() - r * 0.65, tip.y() - r * 2.75, 1.3 * r, 1.3 * r);
    p.drawEllipse(head);
    if (!label.isEmpty()) {
        QFont f(QStringLiteral("Arial"));
        f.setBold(true);
        // The letter scales with the pin: r = 22 gives a 24 px font, drawn in the pin colour on
        // the white head.
        f.setPixelSize(int(r * 1.1));
        p.setFont(f);
        p.setPen(colour);
        p.drawText(head, Qt::AlignCenter, label);
    }
}

void field(QPainter& p, const QColor& line, bool closed)
{
    const QPointF pts[] = {{28, 86}, {40, 30}, {88, 24}, {96, 78}};
    p.setPen(QPen(line, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Closed adds the edge from the last corner back to the first; open leaves that edge out.
    if (closed)
        p.drawPolygon(pts, 4);
    else
        p.drawPolyline(pts, 4);
    // The white corner dots are drawn after the outline so they cover its joints.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (const QPointF& q : pts)
        p.drawEllipse(q, 7, 7);
}

} // namespace

QImage buttonPicture(ButtonArt art)
{
    // Filled transparent so the area outside the rounded plate stays see-through.
    QImage img(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    switch (art) {
    case ButtonArt::Poi:
        plate(p, QColor(30, 60, 120));
        pin(p, QPointF(60, 104), 24, QColor(220, 0, 0), QString());
        break;
    case ButtonArt::PoiA:
        plate(p, QColor(20, 90, 40));
        p.setPen(QPen(QColor(255, 0, 255), 6, Qt::DashLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 100), QPointF(104, 20));
        pin(p, QPointF(44, 104), 22, QColor(220, 0, 0), QStringLiteral("A"));
        break;
    case ButtonArt::PoiB:
        plate(p, QColor(20, 90, 40));
        p.setPen(QPen(QColor(255, 0, 255), 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 104), QPointF(104, 30));
        pin(p, QPointF(78, 104), 22, QColor(220, 0, 0), QStringLiteral("B"));
        break;
    case ButtonArt::Square:
        plate(p, QColor(20, 40, 110));
        field(p, QColor(80, 160, 255), false);
        break;
    case ButtonArt::SquareEnd:
        plate(p, QColor(20, 40, 110));
        field(p, QColor(80, 160, 255), true);
        // SquareEnd adds a thick green tick over the closed field.
        p.setPen(QPen(QColor(0, 220, 0), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(44, 58), QPointF(58, 72), QPointF(84, 42)}));
        break;
    }
    return img;
}

QImage tileBackground(bool day, bool big)
{
    // k doubles every size and offset for the big tile: 171 x 58 becomes 342 x 116, and the accent
    // line moves from y 17 to y 34.
    const int w = big ? 342 : 171, h = big ? 116 : 58;
    const int k = big ? 2 : 1;
    QImage img(w, h, QImage::Format_RGB32);
    const QColor body = day ? QColor(255, 255, 255) : QColor(0, 0, 0);
    const QColor rim = day ? QColor(207, 148, 41) : QColor(90, 150, 230);
    // In day mode the area outside the rounded corners is filled in the rim colour; at night it is
    // black.
    img.fill(day ? QColor(207, 148, 41) : QColor(0, 0, 0));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(rim, 2 * k));
    p.setBrush(body);
    // Inset by k with a 2k pen, so the stroke reaches exactly to the image edge. For the small
    // tile the rectangle starts at 1 and its stroke covers 0..2.
    p.drawRoundedRect(QRectF(k, k, w - 2 * k, h - 2 * k), 6 * k, 6 * k);
    // A thin accent under the caption line.
    p.setPen(QPen(rim.darker(day ? 110 : 150), k));
    p.drawLine(QPointF(5 * k, 17 * k), QPointF(w - 5 * k, 17 * k));
    return img;
}

QString tileBackgroundName(bool day, bool big)
{
    // Day names carry an underscore before the extension, for example window_.bmp against
    // window.bmp.
    return QString::fromLatin1(big ? "big_window" : "window") + QString::fromLatin1(day ? "_.bmp" : ".bmp");
}

bool writeTileBackgrounds(const QString& folder)
{
    // mkpath also succeeds when the folder already exists; if it fails, no file is written.
    if (!QDir().mkpath(folder))
        return false;
    bool ok = true;
    for (bool day : {false, true})
        for (bool big : {false, true})
            ok = tileBackground(day, big).save(QDir(folder).filePath(tileBackgroundName(day, big)), "BMP") && ok;
    return ok;
}

} // namespace kv::work
