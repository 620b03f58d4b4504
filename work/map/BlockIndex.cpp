/*
 * Keeps, per 100 m block of the left boom end, the runs of point numbers that lie in it. sync
 * indexes only the points from indexed_ up to count. While consecutive points share a block it
 * extends the current run through the cached last_ list, with no map lookup. collect gathers a
 * window's runs and sorts only the ones it appended by first point number.
 */
#include "BlockIndex.h"

#include <algorithm>
#include <cmath>

namespace kv::work {

bool BlockIndex::blockOf1(double v, std::int64_t* b)
{
    if (!std::isfinite(v) || std::fabs(v) > double(kMaxBlock) * kBlock)
        return false;
    std::int64_t k = std::int64_t(std::floor(v / kBlock));
    // The division may round onto a block border; settle it by the products,
    // which are exact.
    if (double(k + 1) * kBlock <= v)
        ++k;
    else if (double(k) * kBlock > v)
        --k;
    *b = k;
    return true;
}

bool BlockIndex::blockOf(double x, double y, std::int64_t* bx, std::int64_t* by)
{
    return blockOf1(x, bx) && blockOf1(y, by);
}

void BlockIndex::clear()
{
    blocks_.clear();
    indexed_ = 0;
    track_ = nullptr;
    last_ = nullptr;
}

void BlockIndex::sync(const TrackStore& track, std::size_t count)
{
    // Runs already stored could reach past a shorter count, so the whole index is rebuilt.
    if (&track != track_ || count < indexed_) {
        clear();
        track_ = &track;
    }
    for (std::size_t i = indexed_; i < count; ++i) {
        const TGBASE& p = track[i];
        std::int64_t bx, by;
        if (!blockOf(p.LeftX, p.LeftY, &bx, &by)) {
            // The next point then goes through the map lookup.
            last_ = nullptr;
            continue;
        }
        const auto n = std::uint32_t(i);
        const std::uint64_t k = key(bx, by);
        // Consecutive points mostly stay in one block: no lookup for them.
        if (last_ && k == lastKey_ && last_->back().end == n) {
            last_->back().end = n + 1;
            continue;
        }
        auto& runs = blocks_[k];
        // A block entered again after other blocks gets a new run, because its last run ends
        // before n.
        if (!runs.empty() && runs.back().end == n)
            runs.back().end = n + 1;
        else
            runs.push_back(Run{n, n + 1});
        lastKey_ = k;
        last_ = &runs;
    }
    indexed_ = count;
}

void BlockIndex::collect(std::int64_t bx0, std::int64_t bx1, std::int64_t by0, std::int64_t by1,
                         std::vector<Run>& out) const
{
    const std::size_t from = out.size();
    for (std::int64_t bx = bx0; bx <= bx1; ++bx)
        for (std::int64_t by = by0; by <= by1; ++by) {
            // Skips window blocks that blockOf1 never gives, so key's 32-bit packing cannot mix
            // them up with indexed blocks.
            if (std::llabs(bx) > kMaxBlock || std::llabs(by) > kMaxBlock)
                continue;
            const auto it = blocks_.find(key(bx, by));
            if (it != blocks_.end())
                out.insert(out.end(), it->second.begin(), it->second.end());
        }
    // Runs from different blocks interleave. Sorting only the appended part leaves out's earlier
    // contents as they were.
    std::sort(out.begin() + std::ptrdiff_t(from), out.end(),
              [](const Run& a, const Run& b) { return a.begin < b.begin; });
}

std::size_t BlockIndex::runCount() const
{
    std::size_t n = 0;
    for (const auto& [k, v] : blocks_)
        n += v.size();
    return n;
}

} // namespace kv::work
