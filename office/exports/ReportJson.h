#pragma once
// The work of a period as the report page reads it: per unit its fields
// with their areas, hours and kilometres, the unit's totals, and the totals
// of all units.
#include "office/exports/WorkReport.h"

#include <string>

namespace kv::office {

std::string reportJson(const WorkReport& report);

} // namespace kv::office
