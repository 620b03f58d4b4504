#pragma once
// The work form's program-wide state: settings read at start-up and the few
// counters the reader, the pipeline and the map share.
#include "common/IniFile.h"

#include <QString>

namespace kv::work {

struct WorkState {
    QString FieldDir;       // folder of the current field, ends with a separator
    int FieldNumber = 0;    // [Fields] Current of base.ini
    int FixCount = 0;       // fixes since the last reset, 0 .. 100
    int TrackCount = 0;     // points of aGBASE in use
    double WidthK = 1.0;    // [Settings] WidthK / 100: painted share of WIDTH
    int TimeShift = 0;      // hours added to the receiver's UTC
    int Aprocsi = 0;        // approximation distance for the heading, metres; 0 = off
    int MinSpeed = 0;       // km/h, 0 = no limit
    int MaxSpeed = 0;       // km/h, 0 = no limit
    bool CourseLine = false;
    bool DebugMode = false;
    bool BigButtons = false;
    bool FuncPOI = false;
    bool FuncAB = false;
    bool FuncView = false;
    int FuncLine = 0;       // lightbar mode, 0 = off
    int FuncSquare = 0;     // area measurement in use when above 0
    int MapSize = 0;        // track capacity selector
    double Zoom = 4.0;      // map scale, pixels per metre
    int MaxSquare = 0;      // highest measurement number in the field

    // Speed above which a fix counts as moving, km/h.
    double movingThreshold() const { return DebugMode ? 0.0 : 3.0; }
};

// The Settings.ini keys of the work form (everything except the registry's
// FieldNumber and Zoom, FieldDir and the counters).
void readWorkSettings(const IniDocument& settings, WorkState& state);

} // namespace kv::work
