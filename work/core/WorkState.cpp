/*
 * Copies the work form's settings from a loaded INI document into WorkState, one key per field,
 * with the defaults used when a key is absent.
 */
#include "WorkState.h"

namespace kv::work {

void readWorkSettings(const IniDocument& s, WorkState& st)
{
    // WidthK is stored as a whole percentage: 85 gives 0.85, and an absent key gives 100, which is
    // 1.0.
    st.WidthK = s.readInteger(u"Settings", u"WidthK", 100) / 100.0;
    st.TimeShift = s.readInteger(u"Settings", u"TimeShift", 0);
    st.Aprocsi = s.readInteger(u"Settings", u"Aprocsi", 0);
    st.MinSpeed = s.readInteger(u"Functions", u"MIN_SPEED", 0);
    st.MaxSpeed = s.readInteger(u"Functions", u"MAX_SPEED", 0);
    st.CourseLine = s.readBool(u"Functions", u"COURSE_LINE", false);
    st.DebugMode = s.readBool(u"Mode", u"Debug", false);
    st.BigButtons = s.readBool(u"Settings", u"BigButtons", false);
    st.FuncPOI = s.readBool(u"Functions", u"POI", false);
    st.FuncAB = s.readBool(u"Functions", u"AB", false);
    st.FuncView = s.readBool(u"Functions", u"VIEW", false);
    st.MapSize = s.readInteger(u"Settings", u"MapSize", 0);
    st.FuncSquare = s.readInteger(u"Functions", u"SQUARE", 0);
    st.FuncLine = s.readInteger(u"Functions", u"LINE", 0);
}

} // namespace kv::work
