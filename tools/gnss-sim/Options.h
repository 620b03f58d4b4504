#pragma once

#include "Faults.h"
#include "Profile.h"
#include "UtcTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line of gnss-sim.

namespace kv::sim {

enum class LineKind { None, Pty, Device, Stdout, File };
enum class ScenarioKind { Standing, Straight, Serpentine };

struct Options {
    LineKind line = LineKind::None;
    std::string linePath;  // symlink to create, device to open, or output file
    int baud = 9600;
    std::string listenPath;

    ScenarioKind scenario = ScenarioKind::Standing;
    bool scenarioGiven = false;
    double latDeg = 55.5;  // start, north positive
    double lonDeg = 37.6;  // start, east positive
    double speedKmh = 10.0;
    double headingDeg = 0.0;   // degrees true
    double fieldLengthM = 300.0;
    double fieldWidthM = 144.0;
    double spacingM = 18.0;    // between serpentine passes
    double altitudeM = 150.0;  // above mean sea level
    SpeedProfile profile;      // --speed-range, --turn-speed (seeded by --seed)
    QualityPlan qualityPlan;   // --quality-plan

    double rateHz = 1.0;  // fixes per second (replay: any positive rate)
    bool rateGiven = false;
    std::string talker = "GP";
    bool glonass = true;
    bool rmc = true, gga = true, gsa = true, gsv = true;
    int decimals = 4;  // decimals of minutes in positions
    int quality = 1;

    std::vector<FaultSpec> faults;
    std::string faultLogPath;
    double durationS = -1.0;  // < 0: until stopped
    std::optional<UtcMs> startTime;
    std::uint64_t seed = 1;

    std::string replayPath;
    bool loop = false;

    bool modernSet = false;  // a modern multi-GNSS receiver's factory output (ModernSet.h)
    bool usb = false;        // deliver like a USB receiver (Transmitter.h)
    int packetBytes = 0;     // USB packets; 0: each fix in one write

    bool paced() const { return line == LineKind::Pty || line == LineKind::Device; }
};

enum class ParseOutcome { Run, Help, Version, Error };

ParseOutcome parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

std::string usageText();

}  // namespace kv::sim
