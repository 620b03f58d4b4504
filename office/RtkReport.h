#pragma once
// A position report as kvGPS posts it to /trek_addRtk.php (nine text parts:
// val, num, wgs84_lat, wgs84_long, wgs84_date, wgs84_time, nmea_rmc,
// nmea_gpgsv, nmea_glgsv; 8-bit text in the unit's code page), read into a
// record for the database.
#include "OfficeStore.h"

#include <QByteArray>
#include <map>
#include <string>

namespace kv::office {

// Throws std::invalid_argument with the reason when a part is missing or a
// position cannot be read.
PositionRecord readRtkReport(const std::map<std::string, QByteArray>& parts);

// "5502,1234 N" (ddmm,mmmm and the hemisphere) to degrees, south and west
// negative; nothing when it is not that form.
std::optional<double> reportDegrees(const QByteArray& text, bool latitude);

} // namespace kv::office
