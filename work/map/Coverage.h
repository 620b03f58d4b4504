#pragma once
// The worked strips of the field: one pass over the stored points that paints
// each drawn point's quadrilateral (or its single cross line), in the speed
// colours, and the blue outlines of area measurements.
//
// drawCoverage is what the map uses. drawCoverageReference is the same rules
// as a plain loop over every stored point, with every shape painted; the
// tests hold the two to the same picture, pixel for pixel. The fast pass
// differs only in what it leaves out:
// - points outside the block window are not visited at all (BlockIndex);
// - a shape whose box lies wholly outside the image is not painted;
// - a point whose corner pixels equal the previous point's adds only the
//   previous cross line again, already green on top, so it is not painted;
// - a green quad that follows the previous one leaves out its closing edge,
//   the previous cross line, for the same reason.
// The state the pass carries from point to point (previous corners, the
// measurement run) is kept exactly as in the plain loop.
#include "BlockIndex.h"
#include "MapTransform.h"
#include "Raster.h"
#include "work/core/TrackStore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::work {

struct CoverageInput {
    const TrackStore* track = nullptr;
    std::size_t trackCount = 0;  // points in use
    double utmX = 0, utmY = 0;   // vehicle, metres
    MapTransform transform;
    int centerX = 0, centerY = 0; // vehicle pixel
    int minSpeed = 0;            // km/h, 0 = no limit
    int maxSpeed = 0;            // km/h, 0 = no limit
    int funcSquare = 0;          // measurement outlines drawn when above 0
};

struct CoverageStats {
    bool ran = false;            // there were points to consider
    std::int64_t blockX = 0, blockY = 0;
    int viewBlocks = 0;
    std::size_t visited = 0;     // points tested
    std::size_t drawn = 0;       // points that passed the tests
    std::size_t painted = 0;     // shapes painted
};

// The window rule: a point is drawn only if its left boom end lies strictly
// inside the square of 2V + 1 blocks around the vehicle's block.
struct BlockWindow {
    double loX, hiX, loY, hiY; // metres, exclusive bounds
    std::int64_t bx0, bx1, by0, by1;
    static BlockWindow around(std::int64_t blockX, std::int64_t blockY, int v);
    bool contains(double x, double y) const { return loX < x && x < hiX && loY < y && y < hiY; }
};

// Whole part of a plane coordinate / 100, the vehicle's block.
std::int64_t vehicleBlock(double v);

class CoveragePass {
public:
    // Fast pass; index is brought up to date with the track first.
    void draw(Raster& raster, const CoverageInput& in, BlockIndex& index, CoverageStats* stats = nullptr);

private:
    std::vector<BlockIndex::Run> runs_; // kept to avoid an allocation per redraw
};

// Plain pass over every point, every shape painted.
void drawCoverageReference(Raster& raster, const CoverageInput& in, CoverageStats* stats = nullptr);

} // namespace kv::work
