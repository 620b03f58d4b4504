#pragma once
// Small hand-made tracks for the coverage rules: the vehicle stands at
// (1000, 1000) heading north, so at zoom 1 a plane point (x, y) lands on
// pixel (100 + x - 1000, 100 - (y - 1000)) of a 200 x 200 picture.
#include "work/map/Coverage.h"
#include "work/map/MapPalette.h"

#include <QImage>
#include <gtest/gtest.h>

namespace kv::work::test {

struct CoverageFixture {
    static constexpr QRgb kBg = 0xffffffff;
    static constexpr std::int64_t kT0 = 1796979907; // seconds

    TrackStore track;
    std::size_t count = 0;
    CoverageInput in;

    CoverageFixture()
    {
        track.reset(1000);
        in.track = &track;
        in.utmX = 1000;
        in.utmY = 1000;
        in.transform = MapTransform::make(1, 0, 1000, 1000);
        in.centerX = 100;
        in.centerY = 100;
    }

    // A point heading north with the boom across it (half: half the boom, metres).
    TGBASE& add(double x, double y, std::int64_t secs, double speed = 10, bool fill = true, double half = 9, int square = 0)
    {
        TGBASE& p = track.at(count++);
        const double w = fill ? half : 0;
        p.X = x;
        p.Y = y;
        p.LeftX = x - w;
        p.LeftY = y;
        p.RightX = x + w;
        p.RightY = y;
        p.Time = kT0 + secs;
        p.Speed = speed;
        p.FillOn = fill;
        p.SquareNo = square;
        return p;
    }

    // The coverage alone on a blank picture, by the fast pass; the plain
    // pass must give the very same picture.
    QImage draw(int w = 200, int h = 200)
    {
        in.trackCount = count;
        QImage fast(w, h, QImage::Format_RGB32), plain(w, h, QImage::Format_RGB32);
        fast.fill(kBg);
        plain.fill(kBg);
        Raster rf(fast), rp(plain);
        BlockIndex index;
        CoveragePass pass;
        pass.draw(rf, in, index);
        drawCoverageReference(rp, in);
        EXPECT_EQ(fast, plain) << "fast pass differs from the plain pass";
        return fast;
    }

    // Pixel of a plane point (zoom 1, heading north).
    static QPoint px(double x, double y) { return QPoint(100 + int(x - 1000), 100 - int(y - 1000)); }
};

inline int countColour(const QImage& img, QRgb c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == c;
    return n;
}

} // namespace kv::work::test
