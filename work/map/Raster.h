#pragma once
// The filler of the coverage map: lines, 3-pixel lines and polygons written
// straight into a 32-bit image. Every shape is a fixed set of pixels, so the
// map can skip a shape whenever it is sure the shape would change no pixel.
//
// Pixel rules:
// - line: for an x-major line (|dx| >= |dy|) one pixel per column from the
//   left end to the right end, at y = y0 + floor((2 (x - x0) dy + dx) / 2dx);
//   y-major the same with the axes swapped. Both ends are included and the
//   set does not depend on the direction in which the line is given.
// - 3-pixel line: the line with every pixel grown to the 3 x 3 square around it.
// - polygon fill: the pixels whose centres lie inside by the even-odd rule,
//   a centre on a left edge counting as inside and on a right edge as outside.
// - polygon: the fill, then the closed outline as lines.
#include <QImage>
#include <QRgb>
#include <cstdint>

namespace kv::work {

struct Px {
    int x = 0;
    int y = 0;
    friend bool operator==(Px a, Px b) { return a.x == b.x && a.y == b.y; }
};

class Raster {
public:
    // image: Format_RGB32 or Format_ARGB32(_Premultiplied), not shared.
    explicit Raster(QImage& image);

    int width() const { return w_; }
    int height() const { return h_; }

    void fill(QRgb c);
    void line(Px a, Px b, QRgb c);
    void thickLine(Px a, Px b, QRgb c);
    // n up to 8 vertices.
    void fillPolygon(const Px* p, int n, QRgb c);
    // skipEdges: bit k leaves out the outline edge from vertex k to k + 1
    // (for a caller that knows those pixels already hold the outline colour).
    void polygon(const Px* p, int n, QRgb fill, QRgb outline, unsigned skipEdges = 0);

    // Whether any pixel of the box [x0, x1] x [y0, y1] lies in the image.
    bool touches(int x0, int y0, int x1, int y1) const
    {
        return x1 >= 0 && y1 >= 0 && x0 < w_ && y0 < h_;
    }

private:
    void span(int y, int x0, int x1, QRgb c); // [x0, x1), clipped
    void square3(int x, int y, QRgb c);

    std::uint32_t* bits_ = nullptr;
    qsizetype stride_ = 0; // pixels per row
    int w_ = 0;
    int h_ = 0;
};

} // namespace kv::work
