#pragma once
// A position report as kvGPS posts it to /trek_addRtk.php (the parts of
// common/wire/ReportWire.h, 8-bit text in the unit's code page), read into
// a record for the database.
#include "office/protocol/UploadRecord.h"

#include "common/wire/ReportWire.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kv::office {

struct PositionRecord {
    UnitId unit;
    double lat = 0; // degrees
    double lon = 0;
    std::optional<std::int64_t> fixTime; // ms since 1970 UTC, from the unit's date and time
    QString status, mode;
    std::optional<double> speedKmh, courseDeg;
    int gpsSats = 0, glonassSats = 0;
    QString wgs84Lat, wgs84Long, wgs84Date, wgs84Time, rmc, gpgsv, glgsv; // as sent
};

// Throws std::invalid_argument with the reason when a part is missing or a
// position cannot be read.
PositionRecord readRtkReport(const wire::ReportFields& report);
PositionRecord readRtkReport(const std::map<std::string, QByteArray>& parts);

// "5502,1234 N" (ddmm,mmmm and the hemisphere) to degrees, south and west
// negative; nothing when it is not that form.
std::optional<double> reportDegrees(const QByteArray& text, bool latitude);

} // namespace kv::office
