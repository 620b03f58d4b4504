#include "NearestSearch.h"

#include <cmath>
#include <limits>

namespace kv::work {
namespace {

constexpr std::int64_t kMaxBlock = 1 << 30; // 10^11 m: no receiver gives that

// The per-point step, shared by the scan and the search so both compute the
// same distance the same way. Keeps the first point at the smallest
// distance: among equal distances the lower point number wins, whatever
// order the points are visited in.
struct Best {
    const TrackStore& track;
    std::size_t last; // TrackCount - 1: points below it count
    const MapTransform& t;
    double x0, y0;
    GuidanceTarget& target;
    static constexpr std::size_t kNoPoint = std::numeric_limits<std::size_t>::max();
    std::size_t index = kNoPoint;

    void visit(std::size_t i)
    {
        if (i >= last)
            return;
        const TGBASE& p = track[i];
        if (!p.FillOn)
            return;
        const double dx = x0 - p.X, dy = y0 - p.Y;
        const double d = std::sqrt(dx * dx + dy * dy);
        const bool better = d < target.MinLine || (d == target.MinLine && index != kNoPoint && i < index);
        if (!better || !(t.MapToScreenY(p.X, p.Y) < 0))
            return;
        target.MinLine = d;
        target.NearestX = p.X;
        target.NearestY = p.Y;
        index = i;
    }
};

} // namespace

void nearestSprayedScan(const TrackStore& track, std::size_t count, const MapTransform& t, double x0, double y0,
                        GuidanceTarget& target)
{
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const TGBASE& p = track[i];
        if (!p.FillOn || !(t.MapToScreenY(p.X, p.Y) < 0))
            continue;
        const double dx = x0 - p.X, dy = y0 - p.Y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < target.MinLine) {
            target.MinLine = d;
            target.NearestX = p.X;
            target.NearestY = p.Y;
        }
    }
}

bool NearestSearch::blockOf(double v, std::int64_t* b)
{
    if (!std::isfinite(v) || std::fabs(v) > double(kMaxBlock) * kBlock)
        return false;
    *b = std::int64_t(std::floor(v / kBlock));
    return true;
}

void NearestSearch::clear()
{
    blocks_.clear();
    farOut_.clear();
    indexed_ = 0;
    track_ = nullptr;
    last_ = nullptr;
}

void NearestSearch::sync(const TrackStore& track, std::size_t count)
{
    if (&track != track_ || count < indexed_) {
        clear();
        track_ = &track;
    }
    for (std::size_t i = indexed_; i < count; ++i) {
        const TGBASE& p = track[i];
        if (!p.FillOn)
            continue;
        const auto n = std::uint32_t(i);
        std::int64_t bx, by;
        if (!blockOf(p.X, &bx) || !blockOf(p.Y, &by)) {
            // Not finite: never nearer than anything. Finite but far out:
            // kept aside and always examined.
            if (std::isfinite(p.X) && std::isfinite(p.Y))
                farOut_.push_back(n);
            continue;
        }
        const std::uint64_t k = key(bx, by);
        if (last_ && k == lastKey_ && last_->back().end == n) {
            last_->back().end = n + 1;
            continue;
        }
        auto& runs = blocks_[k];
        if (!runs.empty() && runs.back().end == n)
            runs.back().end = n + 1;
        else
            runs.push_back(Run{n, n + 1});
        lastKey_ = k;
        last_ = &runs;
    }
    indexed_ = count;
}

void NearestSearch::search(const TrackStore& track, std::size_t count, const MapTransform& t, double x0, double y0,
                           GuidanceTarget& target)
{
    sync(track, count);
    visited_ = 0;
    if (count < 2)
        return;
    Best best{track, count - 1, t, x0, y0, target};
    // The blocks that hold every point nearer than kReach, with a metre to
    // spare against rounding in the distance.
    std::int64_t bx0, bx1, by0, by1;
    const double r = kReach + 1;
    if (!blockOf(x0 - r, &bx0) || !blockOf(x0 + r, &bx1) || !blockOf(y0 - r, &by0) || !blockOf(y0 + r, &by1)) {
        // A position the blocks cannot hold: the plain walk.
        for (std::size_t i = 0; i + 1 < count; ++i)
            best.visit(i);
        visited_ = count;
        return;
    }
    for (std::int64_t bx = bx0; bx <= bx1; ++bx)
        for (std::int64_t by = by0; by <= by1; ++by) {
            const auto it = blocks_.find(key(bx, by));
            if (it == blocks_.end())
                continue;
            for (const Run& run : it->second) {
                for (std::size_t i = run.begin; i < run.end; ++i)
                    best.visit(i);
                visited_ += run.end - run.begin;
            }
        }
    for (const std::uint32_t i : farOut_)
        best.visit(i);
    visited_ += farOut_.size();
}

} // namespace kv::work
