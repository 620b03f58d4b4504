/*
 * Turns the command-line words into an Options value and produces the help text. parseOptions
 * resets the options and walks the words. Flags without a value are handled inline, and every
 * other option is looked up in a table of closures that parse, range-check and store straight into
 * the options, writing a message to error on failure. Once all words are read, checks that span
 * several options run in a fixed order. The first failing check decides the message and the Error
 * outcome.
 */
#include "Options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace kv::sim {

namespace {

bool toDouble(const std::string& s, double& out)
{
    // An empty string fails here. "12abc" fails because parsing must reach the end, and "inf"
    // parses but is rejected as not finite.
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

template <typename T>
bool toInt(const std::string& s, T& out)
{
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

std::string shortest(double v)
{
    // to_chars without a format gives the shortest text that reads back as v, so range messages
    // show bounds such as -89.9 rather than padded digits.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// The same nine speeds that Line maps to termios constants, so any accepted --baud can be set on a
// line.
constexpr std::array<int, 9> kBauds = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

}  // namespace

std::string usageText()
{
    // kRtkPlan is spliced into the raw text, so the help always shows the plan that "rtk" stands
    // for.
    return R"(Usage: gnss-sim LINE [options]
A GNSS receiver simulator: NMEA 0183 RMC, GGA, GSA and GSV on a serial line.

Line (exactly one):
  --pty LINK           create a pseudo-terminal and publish its far end as the
                       symlink LINK (point [CommPort] Port at it)
  --device PATH        use a serial device (opened exclusively, 8N1, no flow control)
  --stdout             write the sentences to standard output, unpaced
  --output FILE        write the sentences to FILE, unpaced
  --baud N             line speed; output is paced at N/10 bytes/s (default 9600)
  --delivery line|usb  line: paced at the line speed (default); usb: each fix's
                       sentences in one write when it is due, as USB receivers do
  --packet BYTES       with --delivery usb: in packets of BYTES (64 on full-speed
                       USB), one a millisecond
  --listen FILE        write every byte received from the line to FILE as it comes

Motion:
  --scenario NAME      static (default), straight or serpentine
  --lat DEG --lon DEG  start position, north and east positive (default 55.5 37.6)
  --speed KMH          driving speed in km/h (default 10)
  --heading DEG        heading in degrees true (default 0)
  --field-length M     serpentine pass length in metres (default 300)
  --field-width M      serpentine field width in metres (default 144)
  --spacing M          serpentine pass spacing in metres (default 18)
  --altitude M         antenna height above mean sea level (default 150)
  --speed-range MIN-MAX  vary the speed in stretches of 6 to 15 s within MIN to
                       MAX km/h, some slow, some fast (the same for the same --seed)
  --turn-speed KMH     slow down to KMH in serpentine headland turns

Output:
  --rate HZ            fixes per second: 1, 5, 10 or 20 (default 1)
  --talker GP|GN       talker of RMC, GGA and GSA (default GP)
  --no-glonass         GPS (and SBAS) satellites only
  --sentences LIST     which of RMC,GGA,GSA,GSV to send (default all)
  --sentence-set classic|modern
                       modern: a current multi-GNSS receiver's factory output,
                       GN talker, NMEA 4.10 fields, GSA and GSV for GPS, GLONASS,
                       Galileo and BeiDou, VTG, GLL, GST, ZDA and GBS (about 2 KB
                       a second at 1 Hz); classic (default): RMC, GGA, GSA, GSV
  --decimals N         decimals of minutes in positions, 4 to 8 (default 4)
  --quality N          GGA fix quality while there is a fix, 1 to 8 (default 1)
  --quality-plan PLAN  fix quality over time: T:Q,T:Q,... from T seconds on
                       quality Q (0: fix lost, RMC status V), or rtk for
                       )" + std::string(kRtkPlan) + R"( (autonomous, RTK float, RTK fixed,
                       the fix lost for 10 s, fixed again)
  --start-time ISO     simulated clock start, e.g. 2026-12-11T09:05:07Z (default now)
  --duration S         simulated seconds to run (default: until stopped;
                       required for --stdout and --output)
  --seed N             seed of everything random (default 1)

Faults (repeatable):
  --fault KIND[=ARG]@WHEN
        WHEN: T (once, at T s), T+D (every fix for D s) or random:P
        KIND: nofix, empty, silence[=S], noise[=BYTES], badsum, lowercase,
              split[=MS], nocrlf, long[=FIELDS]
  --fault-log FILE     write one line per injected fault

Replay:
  --replay LOG         send the lines of a recorded NMEA log instead, at the
                       pace of its timestamps (or at --rate fixes per second)
  --loop               at the log's end drive straight back to its start at
                       the log's mean speed and send it again, the clock going
                       on (time and date fields moved on, checksums made anew)

Commands (from the program on the line, one per line, ended by CR LF; the
catalogue entry that sends them is tools/gnss-sim/gps-entry.ini):
  $PSIM,RATE,N         N fixes per second: 1, 5, 10 or 20
  $PSIM,OUTPUT,LIST    send only these of RMC,GGA,GSA,GSV
  $PSIM,BAUD,N         change the line speed to N
  On --pty the line speed also follows what the program on the far end sets.
  Anything else is only written to the --listen file.

Reading the line:
  cat LINK             shows the sentences as they come (--pty sets the line
                       up for it); Ctrl-C ends cat, not the simulator

Other:
  --help               print this help and end
  --version            print the version and end

Examples (each runs until Ctrl-C, or for its --duration):
  gnss-sim --pty /tmp/gps --baud 4800 --scenario serpentine --speed 12 --sentences RMC,GGA,GSA
  gnss-sim --pty /tmp/gps --baud 115200 --rate 10 --scenario serpentine --speed-range 4-16 --turn-speed 6 --quality-plan rtk
  gnss-sim --stdout --duration 60 --rate 10 --start-time 2026-12-11T09:05:07Z
  gnss-sim --pty /tmp/gps --listen /tmp/commands.bin --fault silence@30+5
  gnss-sim --output /tmp/field.nmea --duration 120 --rate 5 --scenario straight --speed 15
  gnss-sim --pty /tmp/gps --baud 38400 --replay /tmp/field.nmea --loop
  gnss-sim --pty /tmp/gps --delivery usb --packet 64 --sentence-set modern
)";
}

ParseOutcome parseOptions(const std::vector<std::string>& args, Options& o, std::string& error)
{
    // Starting from defaults makes each call independent of whatever o held before.
    o = Options{};
    // Counts line choices, so that after the loop exactly one of --pty, --device, --stdout and
    // --output is enforced. Repeating one option also counts twice.
    int lines = 0;
    // These record that a speed or field option appeared at all, which the later checks need even
    // when the value equals its default.
    bool speedGiven = false, fieldGiven = false;

    using Handler = std::function<bool(const std::string&)>;
    // Returns a handler that accepts lo to hi inclusive. Each handler keeps a reference to its
    // target in o, so o must outlive the table.
    auto number = [&](double& target, double lo, double hi, const char* what) {
        return [&target, lo, hi, what, &error](const std::string& v) {
            double d = 0;
            if (!toDouble(v, d) || d < lo || d > hi) {
                error = std::string(what) + " must be a number from " + shortest(lo) + " to " + shortest(hi) +
                        ", not \"" + v + "\"";
                return false;
            }
            target = d;
            return true;
        };
    };
    // Zero is rejected here, unlike number: "0" fails for --duration, while "0.5" up to hi passes.
    auto positive = [&](double& target, double hi, const char* what) {
        return [&target, hi, what, &error](const std::string& v) {
            double d = 0;
            if (!toDouble(v, d) || d <= 0 || d > hi) {
                error = std::string(what) + " must be a positive number up to " + shortest(hi) + ", not \"" + v + "\"";
                return false;
            }
            target = d;
            return true;
        };
    };
    auto wholeIn = [&](int& target, int lo, int hi, const char* what, const char* unit) {
        return [&target, lo, hi, what, unit, &error](const std::string& v) {
            // The target is written before the range check, but a false return ends parsing
            // anyway.
            if (!toInt(v, target) || target < lo || target > hi) {
                error = std::string(what) + " must be " + std::to_string(lo) + " to " + std::to_string(hi) + unit + ", not \"" + v + "\"";
                return false;
            }
            return true;
        };
    };
    auto setLine = [&](LineKind kind) {
        return [&, kind](const std::string& v) {
            // The count goes up before the empty check, so an empty path still fails with its own
            // message first.
            ++lines;
            o.line = kind;
            o.linePath = v;
            if (v.empty()) {
                error = "the line needs a path";
                return false;
            }
            return true;
        };
    };

    const std::map<std::string, Handler> withValue = {
        {"--pty", setLine(LineKind::Pty)},
        {"--device", setLine(LineKind::Device)},
        {"--output", setLine(LineKind::File)},
        {"--baud",
         [&](const std::string& v) {
             // Only the nine listed speeds pass, so "9601" or "96000" fails even though it is a
             // whole number.
             if (!toInt(v, o.baud) || std::find(kBauds.begin(), kBauds.end(), o.baud) == kBauds.end()) {
                 error = "--baud must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, not \"" +
                         v + "\"";
                 return false;
             }
             return true;
         }},
        {"--listen", [&](const std::string& v) { o.listenPath = v; return !v.empty() || (error = "--listen needs a file", false); }},
        {"--scenario",
         [&](const std::string& v) {
             o.scenarioGiven = true;
             if (v == "static")
                 o.scenario = ScenarioKind::Standing;
             else if (v == "straight")
                 o.scenario = ScenarioKind::Straight;
             else if (v == "serpentine")
                 o.scenario = ScenarioKind::Serpentine;
             else {
                 error = "--scenario must be static, straight or serpentine, not \"" + v + "\"";
                 return false;
             }
             return true;
         }},
        {"--lat", number(o.latDeg, -89.9, 89.9, "--lat")},
        {"--lon", number(o.lonDeg, -180, 180, "--lon")},
        {"--speed", [&, h = number(o.speedKmh, 0, 200, "--speed")](const std::string& v) { speedGiven = true; return h(v); }},
        {"--heading", number(o.headingDeg, -360, 360, "--heading")},
        {"--speed-range", [&](const std::string& v) { speedGiven = true; return parseSpeedRange(v, o.profile, error); }},
        {"--turn-speed", [&, h = positive(o.profile.turnKmh, 200, "--turn-speed")](const std::string& v) { speedGiven = true; return h(v); }},
        {"--quality-plan",
         [&](const std::string& v) {
             auto plan = QualityPlan::parse(v, error);
             if (plan)
                 o.qualityPlan = *plan;
             return plan.has_value();
         }},
        {"--field-length", [&, h = positive(o.fieldLengthM, 100000, "--field-length")](const std::string& v) { fieldGiven = true; return h(v); }},
        {"--field-width", [&, h = number(o.fieldWidthM, 0, 100000, "--field-width")](const std::string& v) { fieldGiven = true; return h(v); }},
        {"--spacing", [&, h = positive(o.spacingM, 1000, "--spacing")](const std::string& v) { fieldGiven = true; return h(v); }},
        {"--altitude", number(o.altitudeM, -500, 9000, "--altitude")},
        {"--rate", [&, h = positive(o.rateHz, 1000, "--rate")](const std::string& v) { o.rateGiven = true; return h(v); }},
        {"--talker",
         [&](const std::string& v) {
             if (v != "GP" && v != "GN") {
                 error = "--talker must be GP or GN, not \"" + v + "\"";
                 return false;
             }
             o.talker = v;
             return true;
         }},
        {"--sentences",
         [&](const std::string& v) {
             // Each --sentences replaces the earlier choice. All four are cleared and only the
             // named ones are set.
             o.rmc = o.gga = o.gsa = o.gsv = false;
             std::size_t start = 0;
             for (;;) {
                 const auto comma = v.find(',', start);
                 // Items are split on commas and upper-cased, so "rmc,Gsa" selects RMC and GSA. An
                 // empty item, as in "RMC,,GGA" or a trailing comma, matches nothing and fails.
                 std::string item = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                 std::transform(item.begin(), item.end(), item.begin(), [](unsigned char c) { return std::toupper(c); });
                 if (item == "RMC")
                     o.rmc = true;
                 else if (item == "GGA")
                     o.gga = true;
                 else if (item == "GSA")
                     o.gsa = true;
                 else if (item == "GSV")
                     o.gsv = true;
                 else {
                     error = "--sentences takes a list of RMC, GGA, GSA and GSV, not \"" + v + "\"";
                     return false;
                 }
                 if (comma == std::string::npos)
                     break;
                 start = comma + 1;
             }
             return true;
         }},
        {"--decimals", wholeIn(o.decimals, 4, 8, "--decimals", "")},
        {"--quality", wholeIn(o.quality, 1, 8, "--quality", "")},
        {"--fault",
         [&](const std::string& v) {
             auto spec = parseFaultSpec(v, &error);
             if (!spec)
                 return false;
             // Faults accumulate, so --fault may be given many times.
             o.faults.push_back(*spec);
             return true;
         }},
        {"--fault-log", [&](const std::string& v) { o.faultLogPath = v; return !v.empty() || (error = "--fault-log needs a file", false); }},
        {"--duration", positive(o.durationS, 1e7, "--duration")},
        {"--start-time",
         [&](const std::string& v) {
             // The message is set only when parsing fails; the return value follows the optional.
             o.startTime = parseIsoUtc(v);
             if (!o.startTime)
                 error = "--start-time must look like 2026-12-11T09:05:07Z, not \"" + v + "\"";
             return o.startTime.has_value();
         }},
        {"--seed",
         [&](const std::string& v) {
             if (!toInt(v, o.seed)) {
                 error = "--seed must be a whole number from 0, not \"" + v + "\"";
                 return false;
             }
             return true;
         }},
        {"--replay", [&](const std::string& v) { o.replayPath = v; return !v.empty() || (error = "--replay needs a file", false); }},
        {"--delivery",
         [&](const std::string& v) {
             if (v != "line" && v != "usb") {
                 error = "--delivery must be line or usb, not \"" + v + "\"";
                 return false;
             }
             // Anything other than these two words is refused before usb is set, so usb stays
             // false unless "usb" is given.
             o.usb = v == "usb";
             return true;
         }},
        {"--packet", wholeIn(o.packetBytes, 1, 4096, "--packet", " bytes")},
        {"--sentence-set",
         [&](const std::string& v) {
             if (v != "classic" && v != "modern") {
                 error = "--sentence-set must be classic or modern, not \"" + v + "\"";
                 return false;
             }
             o.modernSet = v == "modern";
             return true;
         }},
    };
    // These mark choices that belong to the classic sentence set, for the check against
    // --sentence-set modern.
    bool sentencesGiven = false, classicChoice = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Help and version win as soon as they are reached, but an error in an earlier word still
        // returns first.
        if (arg == "--help" || arg == "-h")
            return ParseOutcome::Help;
        if (arg == "--version")
            return ParseOutcome::Version;
        // Value-less flags are matched whole before the = split, so "--stdout=x" becomes
        // "--stdout" after the split and is reported as unknown.
        if (arg == "--stdout") {
            ++lines;
            o.line = LineKind::Stdout;
            continue;
        }
        if (arg == "--no-glonass") {
            o.glonass = false;
            classicChoice = true;
            continue;
        }
        if (arg == "--loop") {
            o.loop = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Only words starting with "--" are split at the first '='. "--baud=4800" gives option
        // "--baud" and value "4800", and a value may itself contain '='.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const auto it = withValue.find(arg);
        if (it == withValue.end()) {
            error = "unknown option \"" + arg + "\"";
            return ParseOutcome::Error;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return ParseOutcome::Error;
            }
            // A separate value is taken as it stands, even if it starts with "--".
            value = args[++i];
        }
        if (!it->second(value))
            return ParseOutcome::Error;
        // These flags are set only after the handler succeeded, since a failure has already
        // returned.
        sentencesGiven |= arg == "--sentences";
        classicChoice |= arg == "--talker";
    }

    // The speed profile shares the run's seed, so --speed-range varies the same way for the same
    // --seed.
    o.profile.seed = o.seed;
    if (lines != 1) {
        error = lines == 0 ? "choose a line: --pty LINK, --device PATH, --stdout or --output FILE"
                           : "choose only one of --pty, --device, --stdout and --output";
        return ParseOutcome::Error;
    }
    // paced() decides which lines count as real lines; per the message, --listen needs --pty or
    // --device.
    if (!o.listenPath.empty() && !o.paced()) {
        error = "--listen needs a line (--pty or --device)";
        return ParseOutcome::Error;
    }
    // A nonzero packet size shows that --packet was given, which only makes sense with USB
    // delivery.
    if (o.packetBytes > 0 && !o.usb) {
        error = "--packet is for --delivery usb";
        return ParseOutcome::Error;
    }
    if (o.usb && !o.paced()) {
        error = "--delivery usb needs a line (--pty or --device)";
        return ParseOutcome::Error;
    }
    // The modern set picks its own talker, systems and sentences, so any classic choice or a
    // replay conflicts with it.
    if (o.modernSet && (sentencesGiven || classicChoice || !o.replayPath.empty())) {
        error = "--sentence-set modern sends its own sentences: it takes no --sentences, --talker, --no-glonass or --replay";
        return ParseOutcome::Error;
    }
    if (!o.rmc && !o.gga && !o.gsa && !o.gsv) {
        error = "--sentences names no sentence";
        return ParseOutcome::Error;
    }
    if (o.replayPath.empty()) {
        if (o.loop) {
            error = "--loop is for --replay";
            return ParseOutcome::Error;
        }
        const double r = o.rateHz;
        // Generated output supports only these rates; a replay accepts any positive rate up to
        // 1000.
        if (r != 1.0 && r != 5.0 && r != 10.0 && r != 20.0) {
            error = "--rate must be 1, 5, 10 or 20 fixes per second";
            return ParseOutcome::Error;
        }
        // The static scenario stands still, so an explicit positive speed conflicts with it, while
        // "--speed 0" is allowed.
        if (o.scenario == ScenarioKind::Standing && speedGiven && o.speedKmh > 0.0) {
            error = "--speed needs a moving scenario (--scenario straight or serpentine)";
            return ParseOutcome::Error;
        }
        // Tested on the value, not on whether the option appeared: any positive turn speed outside
        // serpentine fails.
        if (o.scenario != ScenarioKind::Serpentine && o.profile.turnKmh > 0.0) {
            error = "--turn-speed is for --scenario serpentine";
            return ParseOutcome::Error;
        }
        if (o.scenario != ScenarioKind::Serpentine && fieldGiven) {
            error = "--field-length, --field-width and --spacing are for --scenario serpentine";
            return ParseOutcome::Error;
        }
        // For example, "--scenario straight --speed 0" fails here, since a moving scenario needs
        // motion.
        if (o.scenario != ScenarioKind::Standing && o.speedKmh <= 0.0) {
            error = "a moving scenario needs --speed above 0";
            return ParseOutcome::Error;
        }
    } else if (o.scenarioGiven || speedGiven || fieldGiven) {
        error = "--replay sends the log as recorded: it takes no scenario, speed or field";
        return ParseOutcome::Error;
    }
    // A negative durationS means --duration was not given, since that option accepts only positive
    // values. A plain replay ends with its log, so it needs no duration, while generation or a
    // looping replay would never end on stdout or in a file.
    if (!o.paced() && o.durationS < 0.0 && (o.replayPath.empty() || o.loop)) {
        error = "an unpaced run needs --duration";
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}

}  // namespace kv::sim
