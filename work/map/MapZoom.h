#pragma once
// Map scale steps: 1, 2, 4, 8, 16 and 32 pixels per metre.

namespace kv::work {

constexpr double kMinZoom = 1.0;  // pixels per metre
constexpr double kMaxZoom = 32.0;

// "Уменьшить масштаб": halves the scale while it is above 1.
double zoomOut(double zoom);
// "Увеличить масштаб": doubles the scale while it is below 32.
double zoomIn(double zoom);

// Half size, in blocks of 100 m, of the square window of track points drawn
// at this scale: 4 at 1, 3 at 2, 2 at 4, 1 otherwise.
int viewBlocks(double zoom);

} // namespace kv::work
