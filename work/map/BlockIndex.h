#pragma once
// Which stored points have their left boom end in which 100 m block.
//
// The map draws only the points whose left end lies in a square window of
// blocks around the vehicle. Walking the whole track for that costs a test
// per stored point on every redraw (millions on a large field); the index
// keeps, per block, the runs of consecutive point numbers that lie in it, so
// a redraw visits only the points of the window's blocks, still in their
// stored order. It holds the exact blocks (b * 100 <= LeftX < (b + 1) * 100),
// so every point that passes the map's window test is among the candidates.
#include "work/core/TrackStore.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kv::work {

class BlockIndex {
public:
    static constexpr double kBlock = 100.0; // metres
    // Blocks beyond this number (10^11 m) are not indexed; such positions
    // cannot come from a receiver.
    static constexpr std::int64_t kMaxBlock = 1 << 30;

    struct Run {
        std::uint32_t begin; // first point number
        std::uint32_t end;   // one past the last
    };

    // Brings the index up to the first count points of track. Points already
    // indexed are taken as unchanged; a shorter count or another track starts
    // the index again.
    void sync(const TrackStore& track, std::size_t count);
    void clear();
    std::size_t indexed() const { return indexed_; }

    // Appends the runs of blocks bx0..bx1 by by0..by1 to out, ascending by
    // point number (runs never overlap).
    void collect(std::int64_t bx0, std::int64_t bx1, std::int64_t by0, std::int64_t by1, std::vector<Run>& out) const;

    // The exact block of a point; false when it has none (not finite or too far out).
    static bool blockOf(double x, double y, std::int64_t* bx, std::int64_t* by);
    static bool blockOf1(double v, std::int64_t* b);

    std::size_t runCount() const;

private:
    static std::uint64_t key(std::int64_t bx, std::int64_t by)
    {
        return (std::uint64_t(std::uint32_t(std::int32_t(bx))) << 32) | std::uint32_t(std::int32_t(by));
    }

    std::unordered_map<std::uint64_t, std::vector<Run>> blocks_;
    std::size_t indexed_ = 0;
    const TrackStore* track_ = nullptr;
    std::vector<Run>* last_ = nullptr; // runs of the last indexed point's block
    std::uint64_t lastKey_ = 0;
};

} // namespace kv::work
