/*
 * Paints the worked strips of the track into a Raster, point by point, in ascending index order.
 * prepare resets the stats and builds the block window around the vehicle. PointWalker then
 * carries the previous point's corner pixels, the measurement run and the index of the last
 * painted cross line from one visit to the next. drawCoverageReference visits every stored point.
 * CoveragePass::draw visits only the runs the BlockIndex reports for the window, and the Skip flag
 * leaves out shapes that cannot change a pixel.
 */
#include "Coverage.h"

#include "MapPalette.h"
#include "MapZoom.h"

#include <algorithm>
#include <cmath>

namespace kv::work {

// Bounds in metres are exclusive and end one block past the last one. For example, blockX 3 with v
// 2 gives bx0 1, bx1 5, loX 100 and hiX 600.
BlockWindow BlockWindow::around(std::int64_t blockX, std::int64_t blockY, int v)
{
    BlockWindow w;
    w.bx0 = blockX - v;
    w.bx1 = blockX + v;
    w.by0 = blockY - v;
    w.by1 = blockY + v;
    w.loX = double(blockX - v) * 100.0;
    w.hiX = double(blockX + v + 1) * 100.0;
    w.loY = double(blockY - v) * 100.0;
    w.hiY = double(blockY + v + 1) * 100.0;
    return w;
}

std::int64_t vehicleBlock(double v)
{
    // trunc rounds toward zero, so both -50 m and 50 m fall in block 0. Infinite or oversized
    // values clamp to kMaxBlock + 1 with their sign, and NaN clamps to the negative one because b
    // > 0 is false.
    const double b = std::trunc(v / 100.0);
    if (!std::isfinite(b) || std::fabs(b) > double(BlockIndex::kMaxBlock))
        return b > 0 ? BlockIndex::kMaxBlock + 1 : -(BlockIndex::kMaxBlock + 1);
    return std::int64_t(b);
}

namespace {

// The per-point rules, shared by the plain and the fast pass. Skip enables
// the fast pass's omissions of shapes that change no pixel.
template <bool Skip>
class PointWalker {
public:
    PointWalker(Raster& r, const CoverageInput& in, const BlockWindow& w, CoverageStats& st)
        : r_(r), in_(in), t_(in.transform), w_(w), st_(st), track_(*in.track)
    {
    }

    void visit(std::size_t i)
    {
        ++st_.visited;
        const TGBASE& p = track_[i];
        // A point is skipped when it lies outside the window, when it is the first point, or when
        // it follows its predecessor by 2 or more time units. For example, times 10 then 12 give
        // 12 > 12, which is false, so the point is skipped.
        if (!w_.contains(p.LeftX, p.LeftY) || i == 0 || !(track_[i - 1].Time + 2 > p.Time))
            return;
        ++st_.drawn;
        const Px L{in_.centerX + t_.MapToScreenX(p.LeftX, p.LeftY), in_.centerY + t_.MapToScreenY(p.LeftX, p.LeftY)};
        const Px R{in_.centerX + t_.MapToScreenX(p.RightX, p.RightY), in_.centerY + t_.MapToScreenY(p.RightX, p.RightY)};
        // A limit of 0 turns off that side of the speed test.
        const bool red = (in_.minSpeed > 0 && p.Speed < in_.minSpeed) || (in_.maxSpeed > 0 && p.Speed > in_.maxSpeed);
        const QRgb brush = red ? mapcolor::StripOutOfRange : mapcolor::Strip;
        // A quad is drawn only when the previously drawn point is index i - 1. After a skipped
        // point, only a lone cross line is drawn.
        const bool joined = haveLast_ && last_ + 1 == i;

        if (joined) {
            bool paint = true;
            if constexpr (Skip) {
                // Nothing new is drawn, but the same cross line is still on top, so segOnTop_
                // moves to i.
                if (L == lastL_ && R == lastR_ && segOnTop_ == i - 1) {
                    // Only the cross line L-R, green, which is still on top.
                    paint = false;
                    segOnTop_ = i;
                } else if (!r_.touches(std::min({lastL_.x, L.x, R.x, lastR_.x}), std::min({lastL_.y, L.y, R.y, lastR_.y}),
                                       std::max({lastL_.x, L.x, R.x, lastR_.x}), std::max({lastL_.y, L.y, R.y, lastR_.y}))) {
                    paint = false;
                    // The cross line of i was not painted, so the next quad must not rely on it.
                    segOnTop_ = kNone;
                }
            }
            if (paint) {
                const Px quad[4] = {lastL_, L, R, lastR_};
                unsigned skip = 0;
                if constexpr (Skip) {
                    // A green quad right after the previous one: its last edge
                    // is the previous cross line, green on top, and a green
                    // fill leaves it green, so painting it changes nothing.
                    if (brush == mapcolor::Strip && segOnTop_ == i - 1)
                        skip = 1u << 3;
                }
                // The fill uses the speed colour, but the outline is always Strip.
                r_.polygon(quad, 4, brush, mapcolor::Strip, skip);
                ++st_.painted;
                segOnTop_ = i;
            }
        } else {
            bool paint = true;
            if constexpr (Skip) {
                if (!r_.touches(std::min(L.x, R.x), std::min(L.y, R.y), std::max(L.x, R.x), std::max(L.y, R.y))) {
                    paint = false;
                    segOnTop_ = kNone;
                }
            }
            if (paint) {
                r_.line(L, R, mapcolor::Strip);
                ++st_.painted;
                segOnTop_ = i;
            }
        }

        // Drawn points with a nonzero SquareNo are chained by thick lines. The first point after
        // the chain closes it from the first point to the last. Thick lines may cover a cross
        // line, so segOnTop_ is cleared.
        if (in_.funcSquare > 0) {
            if (p.SquareNo != 0) {
                ++sqRun_;
                const Px P{in_.centerX + t_.MapToScreenX(p.X, p.Y), in_.centerY + t_.MapToScreenY(p.X, p.Y)};
                if (sqRun_ > 1) {
                    r_.thickLine(P, sqPrev_, mapcolor::Measurement);
                    segOnTop_ = kNone;
                } else {
                    sqFirst_ = P;
                }
                sqPrev_ = P;
            } else if (sqRun_ > 0) {
                r_.thickLine(sqFirst_, sqPrev_, mapcolor::Measurement);
                segOnTop_ = kNone;
                sqRun_ = 0;
            }
        }

        lastL_ = L;
        lastR_ = R;
        last_ = i;
        haveLast_ = true;
    }

private:
    static constexpr std::size_t kNone = std::size_t(-1);

    Raster& r_;
    const CoverageInput& in_;
    const MapTransform& t_;
    const BlockWindow& w_;
    CoverageStats& st_;
    const TrackStore& track_;

    bool haveLast_ = false;
    std::size_t last_ = 0;       // the last point drawn in this pass
    Px lastL_, lastR_;
    std::size_t segOnTop_ = kNone; // point whose cross line was the last thing painted
    int sqRun_ = 0;
    Px sqFirst_, sqPrev_;
};

bool prepare(const CoverageInput& in, CoverageStats& st, BlockWindow& w)
{
    // Stats are reset first, so an empty or missing track returns with ran false and all counts at
    // zero.
    st = CoverageStats{};
    if (in.trackCount == 0 || !in.track)
        return false;
    st.ran = true;
    st.blockX = vehicleBlock(in.utmX);
    st.blockY = vehicleBlock(in.utmY);
    st.viewBlocks = viewBlocks(in.transform.Zoom);
    w = BlockWindow::around(st.blockX, st.blockY, st.viewBlocks);
    return true;
}

} // namespace

void drawCoverageReference(Raster& raster, const CoverageInput& in, CoverageStats* stats)
{
    CoverageStats st;
    BlockWindow w{};
    if (prepare(in, st, w)) {
        PointWalker<false> walker(raster, in, w, st);
        // Never reads past what the store holds, even if trackCount is larger.
        const std::size_t n = std::min(in.trackCount, in.track->length());
        for (std::size_t i = 0; i < n; ++i)
            walker.visit(i);
    }
    if (stats)
        *stats = st;
}

void CoveragePass::draw(Raster& raster, const CoverageInput& in, BlockIndex& index, CoverageStats* stats)
{
    CoverageStats st;
    BlockWindow w{};
    if (prepare(in, st, w)) {
        const std::size_t n = std::min(in.trackCount, in.track->length());
        // The index must be synced before collect, or runs for new points are missed.
        index.sync(*in.track, n);
        PointWalker<true> walker(raster, in, w, st);
        // A clamped block, such as kMaxBlock + 1 from vehicleBlock, fails this test, so the pass
        // falls back to the full loop.
        const bool indexable = std::llabs(st.blockX) + st.viewBlocks < BlockIndex::kMaxBlock
                               && std::llabs(st.blockY) + st.viewBlocks < BlockIndex::kMaxBlock;
        if (indexable) {
            runs_.clear();
            index.collect(w.bx0, w.bx1, w.by0, w.by1, runs_);
            for (const auto& run : runs_)
                for (std::size_t i = run.begin; i < run.end && i < n; ++i)
                    walker.visit(i);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                walker.visit(i);
        }
    }
    if (stats)
        *stats = st;
}

} // namespace kv::work
