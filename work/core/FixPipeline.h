#pragma once
// What the field-work program does with one position fix: plane
// coordinates, distance and sprayed area, heading, track record, stored
// point and registry totals, and the status messages about the signal.
namespace kv::work {

class FieldWork;

// Fix state: plane points of the run (X easting, Y minus the northing, so Y
// grows to the south) and the zone meridian. All zero at the reader's start.
struct FixState {
    double PrevX = 0, PrevY = 0;       // previous fix, metres
    double CurX = 0, CurY = 0;         // current fix, metres
    double AnchorX = 0, AnchorY = 0;   // approximation anchor, metres
    double AnchorAzimut = 0;           // heading kept near the anchor, gons
    int ZoneMeridian = 0;              // central meridian, degrees east; below 1 = not chosen yet
};

class FixPipeline {
public:
    explicit FixPipeline(FieldWork& work)
        : work_(work)
    {
    }

    // The whole pipeline for the fix now in aView; valid is the RMC status "A".
    void ProcessFix(bool valid);

    // Shifts the current point to the previous one, projects the new one and
    // publishes UTM_X and UTM_Y (cut to the millimetre). Degrees east / north.
    void ProjectToPlane(double longitudeDeg, double latitudeDeg);

    // Adds the step between two fix-state points to PATH and, while spraying,
    // to AREA; skipped while either point still has a zero coordinate.
    void AccumulatePath(double prevX, double prevY, double curX, double curY);

private:
    void setHeading();

    FieldWork& work_;
};

} // namespace kv::work
