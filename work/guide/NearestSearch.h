#pragma once
// Guidance mode 1: the nearest sprayed point ahead of the vehicle.
//
// A point i counts when i < TrackCount - 1 (the newest never does), it was
// stored with spraying on, and it lies ahead (MapToScreenY of its X, Y is
// negative). The target is the first such point at the smallest distance
// from the vehicle.
//
// The plain rule walks the whole track on every redraw. Since a target 100 m
// or more away is shown as "---", only points nearer than that can change
// what the driver sees; NearestSearch keeps the sprayed points by 100 m
// block of their own position (X, Y; the map's index files points by the
// left boom end) and visits only the blocks within reach. Whenever the plain
// scan finds a target nearer than 100 m, the search gives the same point and
// distance; otherwise both give none that is shown.
#include "work/core/TrackStore.h"
#include "work/map/CoverageMap.h"
#include "work/map/MapTransform.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kv::work {

// The plain scan over every stored point (the reference).
void nearestSprayedScan(const TrackStore& track, std::size_t count, const MapTransform& t, double x0, double y0,
                        GuidanceTarget& target);

class NearestSearch {
public:
    static constexpr double kBlock = 100.0;  // metres
    static constexpr double kReach = 100.0;  // metres: nearer targets are found exactly

    // Brings the index up to the first count points (stored points never
    // change; a shorter count or another track starts again).
    void sync(const TrackStore& track, std::size_t count);
    void clear();

    // The search step for one redraw; target.MinLine is the start value
    // (100000). Syncs first.
    void search(const TrackStore& track, std::size_t count, const MapTransform& t, double x0, double y0,
                GuidanceTarget& target);

    // Points examined by the last search (for the benchmarks).
    std::size_t lastVisited() const { return visited_; }

private:
    struct Run {
        std::uint32_t begin, end;
    };
    static bool blockOf(double v, std::int64_t* b);
    static std::uint64_t key(std::int64_t bx, std::int64_t by)
    {
        return (std::uint64_t(std::uint32_t(std::int32_t(bx))) << 32) | std::uint32_t(std::int32_t(by));
    }

    std::unordered_map<std::uint64_t, std::vector<Run>> blocks_;
    std::vector<std::uint32_t> farOut_; // sprayed points with finite X, Y beyond the blocks' range
    std::size_t indexed_ = 0;
    const TrackStore* track_ = nullptr;
    std::vector<Run>* last_ = nullptr;
    std::uint64_t lastKey_ = 0;
    std::size_t visited_ = 0;
};

} // namespace kv::work
