/*
 * Converts a position report to and from its named wire parts through one table, kFields.
 * reportParts reads each member through its pointer-to-member into a (name, value) list.
 * readReportParts fills a fresh report from parts looked up by name.
 */
#include "ReportWire.h"

#include <stdexcept>

namespace kv::wire {
namespace {

struct Field {
    const char* name;
    QByteArray ReportFields::*value;
};
// Both directions walk this table in order. A report missing both num and nmea_rmc is therefore
// rejected as missing num, the first absent entry.
constexpr Field kFields[] = {
    {"val", &ReportFields::val},
    {"num", &ReportFields::num},
    {"wgs84_lat", &ReportFields::wgs84_lat},
    {"wgs84_long", &ReportFields::wgs84_long},
    {"wgs84_date", &ReportFields::wgs84_date},
    {"wgs84_time", &ReportFields::wgs84_time},
    {"nmea_rmc", &ReportFields::nmea_rmc},
    {"nmea_gpgsv", &ReportFields::nmea_gpgsv},
    {"nmea_glgsv", &ReportFields::nmea_glgsv},
};

} // namespace

std::vector<std::pair<QByteArray, QByteArray>> reportParts(const ReportFields& report)
{
    std::vector<std::pair<QByteArray, QByteArray>> out;
    out.reserve(std::size(kFields));
    for (const Field& f : kFields)
        out.emplace_back(f.name, report.*f.value);
    return out;
}

ReportFields readReportParts(const std::map<std::string, QByteArray>& parts)
{
    ReportFields out;
    for (const Field& f : kFields) {
        const auto it = parts.find(f.name);
        if (it == parts.end())
            throw std::invalid_argument(std::string("missing field: ") + f.name);
        out.*f.value = it->second;
    }
    return out;
}

} // namespace kv::wire
