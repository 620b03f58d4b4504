#pragma once
// The storing half of the map redraw: when the vehicle moves, the fix becomes
// the next point of aGBASE with its boom ends, and the field's running totals
// go to the registry in one write; when it stands, the registry gets the
// spraying state and the zoom.
namespace kv::work {

class FieldWork;
struct TGBASE;

class PointRecorder {
public:
    enum class Outcome {
        Stationary, // registry got Spray and ZOOM only
        Stored,     // a point was stored and the totals written
        TrackFull,  // moving, totals written, but aGBASE is full: the point was not kept
    };

    explicit PointRecorder(FieldWork& work)
        : work_(work)
    {
    }

    Outcome RecordRedraw();

    // The point the current aView describes (boom ends from the rounded
    // heading, current WIDTH and WidthK). False when DATE / TIME give no
    // valid date and time; Time is then left as it was in out.
    bool buildPoint(TGBASE& out) const;

private:
    FieldWork& work_;
};

} // namespace kv::work
