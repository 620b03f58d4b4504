#include "Raster.h"

#include <algorithm>
#include <cstdlib>

namespace kv::work {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) // b > 0
{
    // The numbers of a picture's shapes nearly always fit 32 bits, whose
    // division is several times faster than the 64-bit one.
    constexpr std::int64_t k32 = std::int64_t(1) << 31;
    if (a > -k32 && a < k32 && b < k32) {
        const auto a32 = std::int32_t(a), b32 = std::int32_t(b);
        std::int32_t q = a32 / b32;
        if ((a32 % b32 != 0) && (a32 < 0))
            --q;
        return q;
    }
    std::int64_t q = a / b;
    if ((a % b != 0) && (a < 0))
        --q;
    return q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) // b > 0
{
    return -floorDiv(-a, b);
}

} // namespace

Raster::Raster(QImage& image)
    : bits_(reinterpret_cast<std::uint32_t*>(image.bits()))
    , stride_(image.bytesPerLine() / 4)
    , w_(image.width())
    , h_(image.height())
{
}

void Raster::fill(QRgb c)
{
    for (int y = 0; y < h_; ++y)
        std::fill_n(bits_ + y * stride_, w_, c);
}

void Raster::span(int y, int x0, int x1, QRgb c)
{
    if (y < 0 || y >= h_)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, w_);
    if (x0 < x1)
        std::fill_n(bits_ + y * stride_ + x0, x1 - x0, c);
}

void Raster::line(Px a, Px b, QRgb c)
{
    std::int64_t dx = std::int64_t(b.x) - a.x;
    std::int64_t dy = std::int64_t(b.y) - a.y;
    if (std::llabs(dx) >= std::llabs(dy)) {
        if (dx < 0) {
            std::swap(a, b);
            dx = -dx;
            dy = -dy;
        }
        if (dy == 0) {
            span(a.y, a.x, b.x + 1, c);
            return;
        }
        // Clip to the columns of the image and reject lines beside it.
        if (std::max(a.y, b.y) < 0 || std::min(a.y, b.y) >= h_)
            return;
        const int xs = std::max(a.x, 0);
        const int xe = std::min(b.x, w_ - 1);
        if (xs > xe)
            return;
        const std::int64_t two = 2 * dx;
        const std::int64_t num = 2 * (std::int64_t(xs) - a.x) * dy + dx;
        const std::int64_t q = xs == a.x ? 0 : floorDiv(num, two);
        std::int64_t rem = num - q * two;
        std::int64_t y = a.y + q;
        const std::int64_t step = 2 * dy;
        if (xs == a.x && xe == b.x && std::min(a.y, b.y) >= 0 && std::max(a.y, b.y) < h_) {
            // Wholly inside: no test per pixel.
            const std::int64_t ystep = dy > 0 ? stride_ : -stride_;
            std::uint32_t* px = bits_ + y * stride_ + xs;
            if (dy > 0) {
                for (int x = xs; x <= xe; ++x, ++px) {
                    *px = c;
                    rem += step;
                    if (rem >= two) {
                        px += ystep;
                        rem -= two;
                    }
                }
            } else {
                for (int x = xs; x <= xe; ++x, ++px) {
                    *px = c;
                    rem += step;
                    if (rem < 0) {
                        px += ystep;
                        rem += two;
                    }
                }
            }
            return;
        }
        for (int x = xs; x <= xe; ++x) {
            if (y >= 0 && y < h_)
                bits_[y * stride_ + x] = c;
            rem += step;
            if (rem >= two) {
                ++y;
                rem -= two;
            } else if (rem < 0) {
                --y;
                rem += two;
            }
        }
    } else {
        if (dy < 0) {
            std::swap(a, b);
            dx = -dx;
            dy = -dy;
        }
        if (std::max(a.x, b.x) < 0 || std::min(a.x, b.x) >= w_)
            return;
        const int ys = std::max(a.y, 0);
        const int ye = std::min(b.y, h_ - 1);
        if (ys > ye)
            return;
        const std::int64_t two = 2 * dy;
        const std::int64_t num = 2 * (std::int64_t(ys) - a.y) * dx + dy;
        const std::int64_t q = ys == a.y ? 0 : floorDiv(num, two);
        std::int64_t rem = num - q * two;
        std::int64_t x = a.x + q;
        const std::int64_t step = 2 * dx;
        if (ys == a.y && ye == b.y && std::min(a.x, b.x) >= 0 && std::max(a.x, b.x) < w_) {
            std::uint32_t* px = bits_ + std::int64_t(ys) * stride_ + x;
            for (int y = ys; y <= ye; ++y, px += stride_) {
                *px = c;
                rem += step;
                if (rem >= two) {
                    ++px;
                    rem -= two;
                } else if (rem < 0) {
                    --px;
                    rem += two;
                }
            }
            return;
        }
        for (int y = ys; y <= ye; ++y) {
            if (x >= 0 && x < w_)
                bits_[y * stride_ + x] = c;
            rem += step;
            if (rem >= two) {
                ++x;
                rem -= two;
            } else if (rem < 0) {
                --x;
                rem += two;
            }
        }
    }
}

void Raster::square3(int x, int y, QRgb c)
{
    for (int yy = y - 1; yy <= y + 1; ++yy)
        span(yy, x - 1, x + 2, c);
}

void Raster::thickLine(Px a, Px b, QRgb c)
{
    // Rare (measurement outlines only): walk the thin line and stamp squares.
    std::int64_t dx = std::int64_t(b.x) - a.x;
    std::int64_t dy = std::int64_t(b.y) - a.y;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    if ((xMajor && dx < 0) || (!xMajor && dy < 0)) {
        std::swap(a, b);
        dx = -dx;
        dy = -dy;
    }
    if (std::max(a.x, b.x) < -1 || std::min(a.x, b.x) > w_ || std::max(a.y, b.y) < -1 || std::min(a.y, b.y) > h_)
        return;
    if (xMajor) {
        if (dx == 0) {
            square3(a.x, a.y, c);
            return;
        }
        const int xs = std::max(a.x, -1);
        const int xe = std::min(b.x, w_);
        for (int x = xs; x <= xe; ++x) {
            const std::int64_t y = a.y + floorDiv(2 * (std::int64_t(x) - a.x) * dy + dx, 2 * dx);
            if (y >= -1 && y <= h_)
                square3(x, int(y), c);
        }
    } else {
        const int ys = std::max(a.y, -1);
        const int ye = std::min(b.y, h_);
        for (int y = ys; y <= ye; ++y) {
            const std::int64_t x = a.x + floorDiv(2 * (std::int64_t(y) - a.y) * dx + dy, 2 * dy);
            if (x >= -1 && x <= w_)
                square3(int(x), y, c);
        }
    }
}

namespace {

// One edge walked row by row: the first column whose centre is not left of
// the edge's crossing with the row's centre line, kept as an exact quotient
// and remainder so that stepping a row costs additions only.
//
// For the edge (xa, ya) -> (xb, yb), ya < yb, the crossing with the centre
// line of row y is x = num / d with d = 2 (yb - ya) and
// num = xa d + (2y + 1 - 2ya)(xb - xa); the column is ceil(N / D) with
// N = 2 num - d and D = 2d. Each row adds S = 4 (xb - xa) to N.
struct EdgeWalk {
    int y0 = 0, y1 = 0;  // rows [y0, y1)
    std::int64_t q = 0;  // column at the current row
    std::int64_t r = 0;  // q D - N, in [0, D)
    std::int64_t D = 1;
    std::int64_t sq = 0; // floor(S / D)
    std::int64_t sr = 0; // S - sq D, in [0, D)

    void start(Px a, Px b, int firstRow)
    {
        y0 = a.y;
        y1 = b.y;
        const std::int64_t d = 2 * (std::int64_t(b.y) - a.y);
        D = 2 * d;
        const std::int64_t dx = std::int64_t(b.x) - a.x;
        const std::int64_t num = std::int64_t(a.x) * d + (2 * std::int64_t(firstRow) + 1 - 2 * std::int64_t(a.y)) * dx;
        const std::int64_t N = 2 * num - d;
        q = ceilDiv(N, D);
        r = q * D - N;
        const std::int64_t S = 4 * dx;
        sq = floorDiv(S, D);
        sr = S - sq * D;
    }
    void step()
    {
        q += sq;
        r -= sr;
        if (r < 0) {
            r += D;
            ++q;
        }
    }
};

} // namespace

void Raster::fillPolygon(const Px* p, int n, QRgb c)
{
    if (n < 3 || n > 8)
        return;
    int ymin = p[0].y, ymax = p[0].y;
    for (int k = 1; k < n; ++k) {
        ymin = std::min(ymin, p[k].y);
        ymax = std::max(ymax, p[k].y);
    }
    // A centre row y + 0.5 lies between the vertex rows ymin and ymax.
    const int first = std::max(ymin, 0);
    const int last = std::min(ymax - 1, h_ - 1);
    if (first > last)
        return;
    EdgeWalk edges[8];
    int m = 0;
    for (int k = 0; k < n; ++k) {
        Px a = p[k];
        Px b = p[k + 1 == n ? 0 : k + 1];
        if (a.y == b.y)
            continue;
        if (a.y > b.y)
            std::swap(a, b);
        if (b.y <= first || a.y > last)
            continue;
        // A centre row y is crossed when a.y <= y < b.y.
        edges[m++].start(a, b, std::max(a.y, first));
    }
    std::int64_t cross[8];
    for (int y = first; y <= last; ++y) {
        int c2 = 0;
        for (int k = 0; k < m; ++k) {
            EdgeWalk& e = edges[k];
            if (y < e.y0 || y >= e.y1)
                continue;
            const std::int64_t col = e.q;
            int j = c2++;
            while (j > 0 && cross[j - 1] > col) {
                cross[j] = cross[j - 1];
                --j;
            }
            cross[j] = col;
            e.step();
        }
        for (int k = 0; k + 1 < c2; k += 2) {
            const std::int64_t xa = std::max<std::int64_t>(cross[k], 0);
            const std::int64_t xb = std::min<std::int64_t>(cross[k + 1], w_);
            if (xa < xb)
                std::fill_n(bits_ + y * stride_ + xa, xb - xa, c);
        }
    }
}

void Raster::polygon(const Px* p, int n, QRgb fillColor, QRgb outline, unsigned skipEdges)
{
    fillPolygon(p, n, fillColor);
    for (int k = 0; k < n; ++k)
        if (!(skipEdges & (1u << k)))
            line(p[k], p[k + 1 == n ? 0 : k + 1], outline);
}

} // namespace kv::work
