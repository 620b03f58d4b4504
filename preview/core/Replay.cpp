#include "Replay.h"

#include <algorithm>

namespace kv::preview {

namespace {
// Points of one second looked at on each side when spreading them; a longer
// run (a receiver far faster than any in use) simply shows in steps.
constexpr std::size_t kRunLook = 100;
// Sums of spread steps are not exact: a point due within a microsecond is due.
constexpr double kEpsilon = 1e-6;
} // namespace

void Replay::reset(const work::TrackStore* track, std::size_t count)
{
    track_ = track;
    count_ = track ? count : 0;
    current_ = 0;
    playing_ = false;
    baseTick_ = 0;
    baseTime_ = 0;
    curTime_ = 0;
}

double Replay::spread(std::size_t i) const
{
    const work::TrackStore& t = *track_;
    const work::TrackTime sec = t[i].Time;
    std::size_t first = i;
    while (first > 0 && i - first < kRunLook && t[first - 1].Time == sec)
        --first;
    std::size_t last = i;
    while (last + 1 < count_ && last - i < kRunLook && t[last + 1].Time == sec)
        ++last;
    return double(i - first) / double(last - first + 1);
}

double Replay::step(std::size_t i) const
{
    if (i + 1 >= count_)
        return 0;
    const work::TrackStore& t = *track_;
    // Whole seconds apart as integers: the seconds since 1970 would swallow
    // the fractions in a double.
    const double d = double(t[i + 1].Time - t[i].Time) + spread(i + 1) - spread(i);
    return d > 0 && d <= kMaxGap ? d : 0;
}

double Replay::replayTime(qint64 nowMs) const
{
    if (!playing_)
        return baseTime_;
    return baseTime_ + double(nowMs - baseTick_) / 1000.0 * rate_;
}

void Replay::rebase(qint64 nowMs)
{
    baseTime_ = replayTime(nowMs);
    baseTick_ = nowMs;
}

void Replay::play(qint64 nowMs)
{
    if (playing_ || count_ == 0)
        return;
    if (atEnd())
        restart(nowMs);
    baseTick_ = nowMs;
    playing_ = true;
}

void Replay::pause(qint64 nowMs)
{
    if (!playing_)
        return;
    rebase(nowMs);
    playing_ = false;
}

void Replay::faster(qint64 nowMs)
{
    rebase(nowMs);
    rate_ = std::min(rate_ * 2, kMaxRate);
}

void Replay::slower(qint64 nowMs)
{
    rebase(nowMs);
    rate_ = std::max(rate_ / 2, kMinRate);
}

void Replay::restart(qint64 nowMs)
{
    current_ = 0;
    curTime_ = 0;
    baseTime_ = 0;
    baseTick_ = nowMs;
}

bool Replay::advance(qint64 nowMs)
{
    if (!playing_)
        return false;
    const double target = replayTime(nowMs);
    const std::size_t before = current_;
    while (current_ + 1 < count_) {
        const double next = curTime_ + step(current_);
        if (next > target + kEpsilon)
            break;
        curTime_ = next;
        ++current_;
    }
    if (atEnd()) {
        // Held at the last point: the clock stops there.
        baseTime_ = curTime_;
        baseTick_ = nowMs;
        playing_ = false;
    }
    return current_ != before;
}

} // namespace kv::preview
