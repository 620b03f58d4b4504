/*
 * Renders one tile by converting bPanel to RGB32 and writing the caption and the value with
 * textAt. textAt first fills the text's own cell in the back colour, so each text stands on a
 * solid band over the panel picture. Point sizes pass through pixels() before they become font
 * pixel sizes.
 */
#include "InfoTiles.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace kv::work {
namespace {

// The sizes are the panel's points at 96 dots per inch.
int pixels(int points)
{
    // Rounds points * 96 / 72 to the nearest pixel: 36 is half of 72. For 10 points, 996 / 72
    // gives 13 px.
    return (points * 96 + 36) / 72;
}

QFont tileFont(int points, bool bold)
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(pixels(points));
    f.setBold(bold);
    return f;
}

// Text with its cell filled in the background colour, as the panel's text
// output does, top-left at (x, y).
void textAt(QPainter& p, int x, int y, const QString& s, const QFont& f, QRgb back, QRgb ink)
{
    p.setFont(f);
    const QFontMetrics fm(f);
    const QRect cell(x, y, fm.horizontalAdvance(s), fm.height());
    p.fillRect(cell, QColor::fromRgb(back));
    p.setPen(QColor::fromRgb(ink));
    p.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
}

} // namespace

QImage defaultTilePanel(QRgb brush, QRgb pen)
{
    QImage img(171, 58, QImage::Format_RGB32);
    img.fill(brush);
    QPainter p(&img);
    p.setPen(QColor::fromRgb(pen));
    p.drawRect(0, 0, img.width() - 1, img.height() - 1);
    return img;
}

QImage drawTile(const QImage& bPanel, const TileText& t, bool latLong, const TileStyle& s)
{
    QImage img = bPanel.convertToFormat(QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const int k = s.big ? 2 : 1;
    textAt(p, s.big ? 10 : 5, s.big ? 6 : 2, t.caption, tileFont(10 * k, false), s.back, s.text);
    // LAT and LONG take a smaller font (20 or 36 points) than the other values (24 or 48).
    const QFont vf = tileFont(latLong ? (s.big ? 36 : 20) : 24 * k, true);
    const int top = latLong ? (s.big ? 44 : 22) : (s.big ? 34 : 18);
    const int width = QFontMetrics(vf).horizontalAdvance(t.value);
    // Right-aligned from the panel's actual width. For a 171 px panel and a 60 px value, x = 171 -
    // 7 - 60 = 104.
    textAt(p, img.width() - 7 * k - width, top, t.value, vf, s.back, s.text);
    return img;
}

} // namespace kv::work
