#pragma once
// Thinning a line for drawing: of the points of a line (or of a ring, taken
// as the line from its first point to its last) the ones that a drawing at a
// given tolerance needs (Douglas–Peucker in a local plane). The office draws a
// field of a million points at the scale the screen shows, not all of them.
#include "office/protocol/Documents.h"

#include <cstddef>
#include <vector>

namespace kv::office {

// Indexes of the points kept, in order; the first and the last always.
// A point whose speed differs from the last kept one by speedStep (km/h) or
// more is kept too, so a track coloured by speed keeps its colours.
std::vector<std::size_t> simplifiedIndexes(const std::vector<LonLat>& points, double toleranceM,
                                           const std::vector<double>* speeds = nullptr, double speedStepKmh = 1.0);

// The largest extent, metres, of the points of every line: east-west or
// north-south, whichever is longer.
double extentMetres(const std::vector<const std::vector<LonLat>*>& lines);

} // namespace kv::office
