#pragma once
// A realistic stored track for the map's benchmarks and tests: a serpentine
// over a rectangular field in plane coordinates, passes one boom width apart
// and joined by half-circle headland turns, points at the receiver's rate,
// stored exactly as the map redraw stores them (boom ends from the heading
// rounded to whole gons, cut to centimetres).
#include "work/core/TrackStore.h"

#include <cstddef>
#include <cstdint>

namespace kv::work::bench {

struct FieldSpec {
    double originX = 450123.45;  // easting of the first pass's start, metres
    double originY = 6150234.56; // northing, metres
    double passLength = 1000;    // metres
    double width = 18;           // boom and pass spacing, metres
    double widthK = 1.0;
    double speed = 10;           // km/h
    double rateHz = 10;          // fixes per second
    double headingGons = 0;      // of the first pass (0 = north)
    bool sprayInTurns = false;   // spraying off in the headland turns
    double fastEvery = 250;      // metres between stretches driven too fast (0 = none)
    double fastLength = 30;      // metres of each stretch
    double fastSpeed = 14;       // km/h
    std::int64_t startTime = 1796979907; // seconds (2026-12-11 09:05:07)
    double gapEvery = 0;         // seconds between receiver drop-outs (0 = none)
    double gapLength = 3;        // seconds of each drop-out
    int squareFrom = -1;         // points [squareFrom, squareTo) belong to measurement 1
    int squareTo = -1;
};

struct Pose {
    double x = 0, y = 0;   // metres
    double azimut = 0;     // gons
};

// Fills track with count points (the track's length becomes at least count)
// and returns the pose at point `at` (the vehicle position for a redraw).
Pose makeField(const FieldSpec& spec, std::size_t count, TrackStore& track);

// The pose of point i of the same field, without storing anything.
Pose poseAt(const FieldSpec& spec, std::size_t i);

} // namespace kv::work::bench
