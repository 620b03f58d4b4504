#pragma once
// The touch pad's state: the finger's offset from the pad's centre, and what
// to send when the pad is pressed or released. Moving a pressed finger sends
// nothing; only a press and a release do.
#include <QPoint>
#include <QString>
#include <vector>

namespace kv::turret {

// One command, sent after waiting waitMs (ms).
struct PadStep {
    int waitMs;
    QString command;
    bool operator==(const PadStep&) const = default;
};

class TouchPad {
public:
    static constexpr int kSize = 160; // px, square
    static constexpr int kHalf = kSize / 2;
    static constexpr int kLimit = 50; // px, the knob's reach from the centre
    static constexpr int kStopWaitMs = 100;

    // A press at (x, y) of the pad; returns the offsets as measured, before clamping.
    QPoint press(QPoint at);
    // A release of any button: the pad goes back to its centre.
    void release();

    // Clamps the offsets and returns what to send for them: nothing when
    // they equal those last sent. Call markSent() once the steps went out.
    std::vector<PadStep> settle();
    void markSent() { lastSent_ = offset_; }

    QPoint offset() const { return offset_; }
    QPoint lastSent() const { return lastSent_; }

private:
    QPoint offset_;   // px from the centre; clamped by settle()
    QPoint lastSent_; // px
};

} // namespace kv::turret
