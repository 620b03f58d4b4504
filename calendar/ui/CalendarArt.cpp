#include "CalendarArt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kv::calendar {
namespace {

const QColor kTeal(0, 192, 192);

} // namespace

QPixmap headingPicture(const QString& caption, int width)
{
    QPixmap pm(width, 29);
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 29);
    g.setColorAt(0, QColor(70, 70, 70));
    g.setColorAt(1, QColor(25, 25, 25));
    QPainterPath tab;
    tab.addRoundedRect(QRectF(1, 1, width - 2, 34), 6, 6); // rounded top, cut square at the bottom
    p.setClipRect(0, 0, width, 29);
    p.fillPath(tab, g);
    p.setPen(QPen(kTeal, 1));
    p.drawPath(tab);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kTeal);
    p.drawText(QRect(0, 0, width, 29), Qt::AlignCenter, caption);
    return pm;
}

QPixmap sentMarkPicture()
{
    QPixmap pm(41, 25);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 150, 60));
    p.drawRoundedRect(QRectF(0.5, 0.5, 40, 24), 5, 5);
    // An envelope with a tick: sent.
    p.setPen(QPen(Qt::white, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(5, 6, 18, 13));
    p.drawPolyline(QPolygonF({QPointF(5, 6), QPointF(14, 13.5), QPointF(23, 6)}));
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(26, 12.5), QPointF(30, 17), QPointF(36, 7)}));
    return pm;
}

QPixmap savePicture()
{
    QPixmap pm(43, 39);
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(229, 229, 229), 2));
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(6, 4, 31, 31), 3, 3);
    p.setBrush(QColor(229, 229, 229));
    p.drawRect(QRectF(13, 5, 17, 9));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(11, 21, 21, 13));
    return pm;
}

} // namespace kv::calendar
