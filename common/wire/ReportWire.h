#pragma once
// A position report on the wire, for both ends: kvGPS posts it to
// /trek_addRtk.php once a second in the RTK mode as nine text parts, 8-bit
// text in the unit's code page, sent as they are.
#include "UnitPaths.h"

#include <QByteArray>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::wire {

struct ReportFields {
    QByteArray val;        // the unit's identification
    QByteArray num;
    QByteArray wgs84_lat;  // "5502,1234 N": ddmm,mmmm, a blank, N or S
    QByteArray wgs84_long; // "03712,5678 E": dddmm,mmmm, a blank, E or W
    QByteArray wgs84_date; // "dd.mm.20yy" (UTC)
    QByteArray wgs84_time; // "hh:mm:ss" (UTC)
    QByteArray nmea_rmc;   // the latest RMC sentence as received, with its CR LF
    QByteArray nmea_gpgsv; // "$GPGSV" then ",PRN,elevation,azimuth,SNR" per satellite, ",*", the count (two digits at least), ";"
    QByteArray nmea_glgsv; // the same for GLONASS, "$GLGSV..."
};

// The parts, named and in the order they are sent.
std::vector<std::pair<QByteArray, QByteArray>> reportParts(const ReportFields& report);

// The report from the parts received by name. Throws std::invalid_argument
// ("missing field: nmea_rmc").
ReportFields readReportParts(const std::map<std::string, QByteArray>& parts);

} // namespace kv::wire
