#pragma once

#include "Geodesy.h"
#include "UtcTime.h"

#include <string>
#include <string_view>
#include <vector>

// NMEA 0183 sentence text: checksums, field splitting and the builders of the
// RMC, GGA, GSA and GSV sentences the simulated receiver sends. A sentence is
// held as "$" + address and fields + "*" + two upper-case hex digits, without
// its CR LF (the line adds that, or a fault leaves it out).

namespace kv::sim {

// XOR of all characters of body (the text between "$" and "*").
unsigned char nmeaChecksum(std::string_view body);

// "$" + body + "*" + checksum in upper-case hex.
std::string finishSentence(std::string_view body);

// Address and fields of a finished sentence, without "$", "*" and checksum:
// "$GPRMC,1,,A*hh" gives {"GPRMC", "1", "", "A"}.
std::vector<std::string> sentenceFields(std::string_view sentence);

// The fields joined by "," and finished with a fresh checksum.
std::string joinSentence(const std::vector<std::string>& fields);

// Locale-independent fixed-point text ("." always), for example fixed(5.4, 3) = "5.400".
std::string fixed(double value, int decimals);

// NMEA angles: ddmm.mmmm / dddmm.mmmm with `decimals` decimals of minutes,
// rounded, the sign left to the hemisphere letter.
std::string nmeaLatitude(double latDeg, int decimals);
std::string nmeaLongitude(double lonDeg, int decimals);

inline constexpr double kKnotInMps = 1852.0 / 3600.0;

struct FixData {
    UtcMs time = 0;
    bool valid = true;          // RMC status "A"; "V" otherwise
    bool positionKnown = true;  // false leaves the position fields empty
    GeoPoint position;
    double altitudeM = 0.0;          // above mean sea level
    double geoidSeparationM = 0.0;   // geoid above ellipsoid
    double speedMps = 0.0;           // over ground, m/s
    double courseDeg = 0.0;          // over ground, degrees true
    int quality = 1;                 // GGA fix quality, 0 = no fix
    int satellitesUsed = 0;
    double hdop = 0.0;
    int decimals = 4;  // decimals of minutes in latitude and longitude
};

std::string rmcSentence(std::string_view talker, const FixData& fix);
std::string ggaSentence(std::string_view talker, const FixData& fix);

struct Dops {
    double pdop = 99.99, hdop = 99.99, vdop = 99.99;
};

// GSA: mode A, fix type 3 (or 1 without a fix), up to 12 PRNs, PDOP, HDOP, VDOP.
std::string gsaSentence(std::string_view talker, bool fix, const std::vector<int>& prnsUsed, const Dops& dops);

struct SatelliteInView {
    int prn = 0;
    int elevationDeg = 0;  // 0..90
    int azimuthDeg = 0;    // 0..359, true
    int snrDbHz = -1;      // -1 = not tracked (empty field)
};

// GSV in the usual groups of four satellites per message.
std::vector<std::string> gsvSentences(std::string_view talker, const std::vector<SatelliteInView>& sats);

}  // namespace kv::sim
