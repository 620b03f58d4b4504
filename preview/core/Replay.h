#pragma once
// The replay clock of the track preview: which point of the track is shown
// at a moment of the program's tick counter, playing from the first record
// at 1x to 64x the recorded pace. Points that share one second of the
// receiver's clock are spread evenly over that second; a pause in the
// recording longer than kMaxGap is skipped.
#include "work/core/TrackStore.h"

#include <QtGlobal>
#include <cstddef>

namespace kv::preview {

class Replay {
public:
    static constexpr int kMinRate = 1;
    static constexpr int kMaxRate = 64;
    static constexpr double kMaxGap = 10; // seconds of the recording

    // A new replay of the first count points of track, paused at the first.
    void reset(const work::TrackStore* track, std::size_t count);

    std::size_t current() const { return current_; }
    std::size_t count() const { return count_; }
    int rate() const { return rate_; }
    bool playing() const { return playing_; }
    bool atEnd() const { return count_ == 0 || current_ + 1 >= count_; }

    // Play or pause at tick nowMs; play at the end starts again from the first point.
    void play(qint64 nowMs);
    void pause(qint64 nowMs);
    void toggle(qint64 nowMs) { playing_ ? pause(nowMs) : play(nowMs); }
    // Doubles or halves the pace within 1x..64x, from the point shown now.
    void faster(qint64 nowMs);
    void slower(qint64 nowMs);
    // Back to the first point, keeping play or pause.
    void restart(qint64 nowMs);

    // Moves to the point due at tick nowMs; true when another point is shown.
    // Stops playing at the last point.
    bool advance(qint64 nowMs);

    // Replay seconds at tick nowMs: the recording's seconds since the first
    // point, skipped pauses left out.
    double replayTime(qint64 nowMs) const;

    // Seconds of the recording from point i to point i + 1: shared seconds
    // spread, a clock that went back counts 0, a pause above kMaxGap counts 0.
    double step(std::size_t i) const;

private:
    void rebase(qint64 nowMs);
    // Share of its second at which point i falls among the points of that second.
    double spread(std::size_t i) const;

    const work::TrackStore* track_ = nullptr;
    std::size_t count_ = 0;
    std::size_t current_ = 0;
    int rate_ = kMinRate;
    bool playing_ = false;
    qint64 baseTick_ = 0;  // tick at which the replay stood at baseTime_
    double baseTime_ = 0;  // replay seconds at baseTick_
    double curTime_ = 0;   // replay seconds of the point shown
};

} // namespace kv::preview
