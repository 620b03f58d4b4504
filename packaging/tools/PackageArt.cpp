// kvPackageArt OUT_DIR: the pictures the package ships in the installation
// folder, drawn at build time: the info tile backgrounds (_imgs/forms) and
// the background pictures (_imgs/fon/AN2/0..9.bmp, _imgs/fon/Empty.bmp).
#include "work/ui/Artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

constexpr int kWidth = 800;  // px, the smallest cab panel
constexpr int kHeight = 600; // px

// A dark field seen from above: sprayed strips in the day's own hue, so the
// white and coloured texts of the screens stay readable on it.
QImage fieldPicture(int n)
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&img);
    const QColor ground = QColor::fromHsv((60 + n * 12) % 360, 150, 70);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, ground.darker(180));
    sky.setColorAt(1, ground);
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    const int strip = 40 + 6 * n; // px
    p.setPen(Qt::NoPen);
    for (int x = -kHeight; x < kWidth + kHeight; x += 2 * strip) {
        p.setBrush(ground.lighter(125));
        const QPolygon band({QPoint(x, kHeight), QPoint(x + strip, kHeight),
                             QPoint(x + strip + kHeight / 3, 0), QPoint(x + kHeight / 3, 0)});
        p.drawPolygon(band);
    }
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvPackageArt OUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!kv::work::writeTileBackgrounds(out.filePath(QStringLiteral("_imgs/forms"))))
        return 1;
    const QString fon = out.filePath(QStringLiteral("_imgs/fon"));
    if (!QDir().mkpath(fon + QStringLiteral("/AN2")))
        return 1;
    // 256 colours: a quarter of the true-colour files on the unit's disk.
    for (int n = 0; n <= 9; ++n)
        if (!fieldPicture(n).convertToFormat(QImage::Format_Indexed8).save(QStringLiteral("%1/AN2/%2.bmp").arg(fon).arg(n), "BMP"))
            return 1;
    QImage empty(kWidth, kHeight, QImage::Format_RGB32);
    empty.fill(Qt::black);
    return empty.convertToFormat(QImage::Format_Indexed8).save(fon + QStringLiteral("/Empty.bmp"), "BMP") ? 0 : 1;
}
