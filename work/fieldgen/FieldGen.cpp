#include "FieldGen.h"

#include <cmath>

namespace kv::work::bench {
namespace {

double r2(double v)
{
    return std::nearbyint(v * 100) / 100;
}

struct Walk {
    Pose pose;
    bool turning = false;
    double along = 0; // metres into the current pass
};

// Position after s metres of the serpentine.
Walk walkAt(const FieldSpec& f, double s)
{
    const double turnLen = M_PI * f.width / 2;
    const double cycle = f.passLength + turnLen;
    const auto k = std::int64_t(std::floor(s / cycle));
    const double in = s - double(k) * cycle;
    const double h0 = f.headingGons * M_PI / 200;
    // Unit vectors along the first pass and across to the right.
    const double ax = std::sin(h0), ay = std::cos(h0);
    const double rx = std::cos(h0), ry = -std::sin(h0);
    const bool forward = k % 2 == 0;
    const double across = double(k) * f.width;
    Walk w;
    if (in < f.passLength) {
        const double t = forward ? in : f.passLength - in;
        w.pose.x = f.originX + ax * t + rx * across;
        w.pose.y = f.originY + ay * t + ry * across;
        double hd = f.headingGons + (forward ? 0 : 200);
        w.pose.azimut = std::fmod(hd + 400, 400);
        w.along = in;
        return w;
    }
    // Half circle in the headland, centre half a width to the right.
    const double phi = (in - f.passLength) / (f.width / 2); // 0 .. pi
    const double endT = forward ? f.passLength : 0;
    const double cx = f.originX + ax * endT + rx * (across + f.width / 2);
    const double cy = f.originY + ay * endT + ry * (across + f.width / 2);
    const double dir = forward ? 1 : -1; // beyond the far end or before the near end
    // Start at the pass end (offset -r across), sweep through the headland.
    const double r = f.width / 2;
    const double offA = dir * r * std::sin(phi);
    const double offR = -r * std::cos(phi);
    w.pose.x = cx + ax * offA + rx * offR;
    w.pose.y = cy + ay * offA + ry * offR;
    // Heading turns clockwise (forward) or anticlockwise through 200 gons.
    const double base = f.headingGons + (forward ? 0 : 200);
    const double turn = phi * 200 / M_PI;
    w.pose.azimut = std::fmod(base + (forward ? turn : -turn) + 800, 400);
    w.turning = true;
    return w;
}

} // namespace

Pose poseAt(const FieldSpec& f, std::size_t i)
{
    const double step = f.speed / 3.6 / f.rateHz;
    return walkAt(f, double(i) * step).pose;
}

Pose makeField(const FieldSpec& f, std::size_t count, TrackStore& track)
{
    if (track.length() < count)
        track.setLength(count);
    const double step = f.speed / 3.6 / f.rateHz;
    Pose last;
    for (std::size_t i = 0; i < count; ++i) {
        const double s = double(i) * step;
        const Walk w = walkAt(f, s);
        TGBASE& p = track.at(i);
        const bool fill = f.sprayInTurns || !w.turning;
        const double hw = fill ? f.width * f.widthK / 2 : 0;
        const double a = (std::nearbyint(w.pose.azimut) + 100) * M_PI / 200;
        p.X = std::trunc(w.pose.x * 1000) / 1000;
        p.Y = std::trunc(w.pose.y * 1000) / 1000;
        p.LeftX = r2(p.X - std::sin(a) * hw);
        p.LeftY = r2(p.Y - std::cos(a) * hw);
        p.RightX = r2(p.X + std::sin(a) * hw);
        p.RightY = r2(p.Y + std::cos(a) * hw);
        p.FillOn = fill;
        const bool fast = f.fastEvery > 0 && !w.turning && std::fmod(w.along, f.fastEvery) < f.fastLength;
        p.Speed = fast ? f.fastSpeed : f.speed;
        double secs = double(i) / f.rateHz;
        if (f.gapEvery > 0)
            secs += std::floor(secs / f.gapEvery) * f.gapLength;
        p.Time = f.startTime + std::int64_t(std::floor(secs));
        p.SquareNo = (int(i) >= f.squareFrom && int(i) < f.squareTo) ? 1 : 0;
        p.Pdop.assign(std::string_view("0,9"));
        last = w.pose;
    }
    return last;
}

} // namespace kv::work::bench
