#pragma once
// What the live map shows: every unit that has reported, with its latest
// report, how old it is and so whether the unit is reporting, late or
// silent, and the field it is in; and the fields worked today, to draw
// under the units. Ages are counted on the clock given, so that the page can
// go on counting from them while the server cannot be reached.
#include "office/drawings/FieldLocator.h"
#include "office/store/FieldQueries.h"
#include "office/store/UnitQueries.h"

#include <QTimeZone>

#include <cstdint>
#include <string>

namespace kv::office {

// A unit is reporting while its last report is younger than this, late
// until kSilentMs, silent after.
constexpr std::int64_t kLateMs = 10 * 1000;
constexpr std::int64_t kSilentMs = 5 * 60 * 1000;

enum class UnitState { Reporting, Late, Silent };
UnitState unitState(std::int64_t ageMs);
const char* stateName(UnitState state); // "reporting", "late", "silent"

// The live view as JSON at nowMs (ms since 1970 UTC). Today is the day of
// the farm's calendar (zone).
std::string liveView(UnitQueries& units, FieldQueries& fields, FieldLocator& locator, std::int64_t nowMs, const QTimeZone& zone);

} // namespace kv::office
