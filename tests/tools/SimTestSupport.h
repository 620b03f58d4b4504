/*
 * Header-only helpers for the gnss-sim tests. They read a raw serial line with time stamps, check
 * NMEA sentences apart from the simulator's own code, convert coordinates and times, solve the
 * inverse geodesic problem on WGS 84, and run gnss-sim with its output captured to files in a
 * scratch folder. Reading goes openRaw, then readChunks or readFor, then crlfLines and
 * sentenceProblem, then fieldsOf with nmeaDegrees and nmeaSeconds, and the values are compared
 * through vincentyInverse and angleDiff. runSim chains ScratchDir, startSim, waitExit and
 * readFile; startSim with waitForPath serves a program that is left running. KV_BIN_DIR must be
 * defined at build time.
 */
#pragma once
// Independent checks for the receiver simulator's tests: an NMEA checker and
// field parser written apart from the simulator's own sentence code, the
// inverse geodesic problem (Vincenty) to check its positions against, and a
// way to run the gnss-sim program.

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <numbers>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// posix_spawn is handed environ, so the child inherits the test's environment.
extern char** environ;

namespace simtest {

inline std::string simPath() { return std::string(KV_BIN_DIR) + "/gnss-sim"; }

// ---- reading a line -----------------------------------------------------------

inline double monotonicNow()
{
    // The monotonic clock does not jump when the wall clock is set.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The far end of the simulator's line, opened raw as a program would.
inline int openRaw(const std::string& path)
{
    // O_NOCTTY stops the terminal from becoming the process's controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return fd;
    termios t{};
    tcgetattr(fd, &t);
    // Raw mode turns off echo, line buffering and CR/LF translation, so bytes arrive as sent and
    // the CR LF endings survive for crlfLines.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Every read within `seconds`, with the time it came.
inline std::vector<std::pair<double, std::string>> readChunks(int fd, double seconds)
{
    std::vector<std::pair<double, std::string>> reads;
    // The deadline is fixed once, and each poll waits only for the time that is left.
    const double end = monotonicNow() + seconds;
    char buf[8192];
    for (double left; (left = end - monotonicNow()) > 0;) {
        pollfd p{fd, POLLIN, 0};
        // The +1 keeps a remainder under 1 ms from rounding down to a zero timeout; for example,
        // 0.0004 s left gives a 1 ms poll.
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) > 0) {
            const ssize_t n = read(fd, buf, sizeof buf);
            // End of file or a read error ends the reading before the deadline.
            if (n <= 0)
                break;
            reads.emplace_back(monotonicNow(), std::string(buf, static_cast<std::size_t>(n)));
        }
    }
    return reads;
}

// Everything that arrives within `seconds`.
inline std::string readFor(int fd, double seconds)
{
    std::string got;
    for (const auto& chunk : readChunks(fd, seconds))
        got += chunk.second;
    return got;
}

// ---- NMEA -------------------------------------------------------------------

inline std::vector<std::string> fieldsOf(const std::string& sentence)
{
    // "$GPRMC,a,b*hh" -> {"GPRMC", "a", "b"}
    std::string body = sentence.substr(1, sentence.rfind('*') - 1);
    // Consecutive commas give empty fields, so the number of fields is the number of commas plus
    // one, type included. The sentence must start with '$'.
    std::vector<std::string> out;
    std::string cur;
    for (char c : body) {
        if (c == ',') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// True when the text is "$", a body without "$" or "*", "*" and two
// upper-case hex digits equal to the XOR of the body.
inline bool checksumOk(const std::string& s)
{
    // "$*hh" is the shortest possible sentence, at 4 characters.
    if (s.size() < 4 || s[0] != '$')
        return false;
    const auto star = s.find('*');
    // Exactly two characters must follow the '*', so a trailing CR LF makes the check fail.
    if (star == std::string::npos || star + 3 != s.size())
        return false;
    int x = 0;
    for (std::size_t i = 1; i < star; ++i) {
        // A second '$' inside the body makes the sentence invalid.
        if (s[i] == '$')
            return false;
        x ^= static_cast<unsigned char>(s[i]);
    }
    static const char* hex = "0123456789ABCDEF";
    // Only upper-case hex digits are accepted; for example, x = 0x4A must read "4A".
    return s[star + 1] == hex[x >> 4] && s[star + 2] == hex[x & 15];
}

// Splits a byte stream into lines at CR LF; `rest` gets what follows the last one.
inline std::vector<std::string> crlfLines(const std::string& bytes, std::string* rest = nullptr)
{
    // Only CR LF splits lines, and a bare LF stays inside a line. The unfinished tail goes to
    // rest, so a caller can put it in front of the next chunk.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto e = bytes.find("\r\n", start);
        if (e == std::string::npos)
            break;
        lines.push_back(bytes.substr(start, e - start));
        start = e + 2;
    }
    if (rest)
        *rest = bytes.substr(start);
    return lines;
}

// Checks one sentence of the four types; returns an empty text when it is
// sound, else what is wrong.
inline std::string sentenceProblem(const std::string& s)
{
    // Accepts talker GP, GN or GL and one of the four types, then at least one field free of ',',
    // '*', '$', CR and LF, then *hh. regex_match requires the whole text to match.
    static const std::regex shape(R"(^\$(GP|GN|GL)(RMC|GGA|GSA|GSV)(,[^,*$\r\n]*)+\*[0-9A-F]{2}$)");
    if (!std::regex_match(s, shape))
        return "shape: " + s;
    if (!checksumOk(s))
        return "checksum: " + s;
    const std::vector<std::string> f = fieldsOf(s);
    // The type is the first field without its two-letter talker.
    const std::string type = f[0].substr(2);
    auto re = [](const std::string& v, const char* pattern) { return std::regex_match(v, std::regex(pattern)); };
    const char* number = R"(^\d+\.\d+$)";
    if (type == "RMC") {
        // 13 counts the type field and 12 data fields. Fields 10 and 11 are not checked.
        if (f.size() != 13)
            return "RMC field count: " + s;
        // With no fix all four position fields may be empty together; if only some are empty, the
        // position patterns below fail.
        const bool empty = f[3].empty() && f[4].empty() && f[5].empty() && f[6].empty();
        if (!re(f[1], R"(^\d{6}\.\d{2}$)") || !re(f[2], "^[AV]$") || !re(f[7], number) || !re(f[8], number) ||
            !re(f[9], R"(^\d{6}$)") || !re(f[12], "^[ADNREF]$"))
            return "RMC fields: " + s;
        // Latitude is ddmm and longitude dddmm, each with 4 to 8 decimal places.
        if (!empty && (!re(f[3], R"(^\d{4}\.\d{4,8}$)") || !re(f[4], "^[NS]$") || !re(f[5], R"(^\d{5}\.\d{4,8}$)") ||
                       !re(f[6], "^[EW]$")))
            return "RMC position: " + s;
        if (std::stod(f[8]) >= 360.0)
            return "RMC course: " + s;
    } else if (type == "GGA") {
        // 15 counts the type field and 14 data fields. Fix quality is one digit, the satellite
        // count two digits, altitude may be negative, and both units must be M.
        if (f.size() != 15)
            return "GGA field count: " + s;
        const bool empty = f[2].empty() && f[3].empty() && f[4].empty() && f[5].empty();
        if (!re(f[1], R"(^\d{6}\.\d{2}$)") || !re(f[6], R"(^\d$)") || !re(f[7], R"(^\d{2}$)") || !re(f[8], number) ||
            !re(f[9], R"(^-?\d+\.\d+$)") || f[10] != "M" || f[12] != "M")
            return "GGA fields: " + s;
        if (!empty && (!re(f[2], R"(^\d{4}\.\d{4,8}$)") || !re(f[3], "^[NS]$") || !re(f[4], R"(^\d{5}\.\d{4,8}$)") ||
                       !re(f[5], "^[EW]$")))
            return "GGA position: " + s;
    } else if (type == "GSA") {
        // 18 counts the type, mode A, fix kind 1 to 3, twelve PRN slots that are empty or two
        // digits, and then the three DOP values.
        if (f.size() != 18 || f[1] != "A" || !re(f[2], "^[123]$"))
            return "GSA fields: " + s;
        for (int i = 3; i <= 14; ++i)
            if (!re(f[static_cast<std::size_t>(i)], R"(^(\d{2})?$)"))
                return "GSA PRN: " + s;
        for (int i = 15; i <= 17; ++i)
            if (!re(f[static_cast<std::size_t>(i)], number))
                return "GSA DOP: " + s;
    } else if (type == "GSV") {
        if (f.size() < 4 || !re(f[1], R"(^\d$)") || !re(f[2], R"(^\d$)") || !re(f[3], R"(^\d{2}$)"))
            return "GSV header: " + s;
        // Total sentences, this sentence's number and satellites in view, each a number of the
        // width checked above.
        const int total = std::stoi(f[1]), number = std::stoi(f[2]), count = std::stoi(f[3]);
        // Satellites in this sentence are what is left after the earlier sentences, at most 4. For
        // example, count 10 and number 3 give 2 satellites and 12 fields, and total must be
        // (10+3)/4 = 3. A count of 0 needs total 1 and no satellite fields.
        const int here = std::min(4, count - 4 * (number - 1));
        if (number < 1 || number > total || total != std::max(1, (count + 3) / 4) ||
            f.size() != 4 + 4 * static_cast<std::size_t>(std::max(here, 0)))
            return "GSV grouping: " + s;
        // Each group of four is PRN, elevation, azimuth and an optional two-digit SNR.
        for (std::size_t i = 4; i < f.size(); i += 4) {
            if (!re(f[i], R"(^\d{2}$)") || !re(f[i + 1], R"(^\d{2}$)") || !re(f[i + 2], R"(^\d{3}$)") ||
                !re(f[i + 3], R"(^(\d{2})?$)"))
                return "GSV satellite: " + s;
            if (std::stoi(f[i + 1]) > 90 || std::stoi(f[i + 2]) > 359)
                return "GSV angles: " + s;
        }
    }
    return {};
}

// ddmm.mmmm with its hemisphere letter to signed degrees.
inline double nmeaDegrees(const std::string& value, const std::string& hemisphere)
{
    const double v = std::stod(value);
    const double deg = std::floor(v / 100.0);
    // Splits degrees from minutes; for example, "5530.1234" with N gives 55 + 30.1234/60 ≈
    // 55.50206. Only S and W give a negative value.
    const double d = deg + (v - deg * 100.0) / 60.0;
    return (hemisphere == "S" || hemisphere == "W") ? -d : d;
}

// hhmmss.ss to seconds of the day.
inline double nmeaSeconds(const std::string& t)
{
    // For example, "073010.00" gives 7·3600 + 30·60 + 10 = 27010; the fractional seconds are kept.
    return std::stoi(t.substr(0, 2)) * 3600.0 + std::stoi(t.substr(2, 2)) * 60.0 + std::stod(t.substr(4));
}

// ---- Inverse geodesic problem (Vincenty 1975) on WGS 84 ----------------------

struct Inverse {
    // In metres.
    double distanceM;
    double azimuth1Deg;  // at the first point
    double azimuth2Deg;  // at the second point, in the direction of travel
};

inline Inverse vincentyInverse(double lat1Deg, double lon1Deg, double lat2Deg, double lon2Deg)
{
    // WGS 84 semi-major axis, flattening and the semi-minor axis derived from them.
    const double a = 6378137.0, f = 1 / 298.257223563, b = a * (1 - f);
    const double rad = std::numbers::pi / 180.0;
    const double L = (lon2Deg - lon1Deg) * rad;
    // Reduced latitudes on the auxiliary sphere.
    const double U1 = std::atan((1 - f) * std::tan(lat1Deg * rad));
    const double U2 = std::atan((1 - f) * std::tan(lat2Deg * rad));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1), sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    double lambda = L, sinSigma = 0, cosSigma = 1, sigma = 0, cos2Alpha = 1, cos2SigmaM = 0;
    // Iterates the longitude on the auxiliary sphere until it changes by less than 1e-14 rad, or
    // for 1000 rounds; in the second case the last values are used.
    for (int i = 0; i < 1000; ++i) {
        const double sinL = std::sin(lambda), cosL = std::cos(lambda);
        sinSigma = std::hypot(cosU2 * sinL, cosU1 * sinU2 - sinU1 * cosU2 * cosL);
        // Coincident points give zero distance and zero azimuths.
        if (sinSigma == 0)
            return {0, 0, 0};
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosL;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinL / sinSigma;
        cos2Alpha = 1 - sinAlpha * sinAlpha;
        // cos²α is 0 for a line along the equator, where the term is set to 0 instead of being
        // divided by zero.
        cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
        const double C = f / 16 * cos2Alpha * (4 + f * (4 - 3 * cos2Alpha));
        const double prev = lambda;
        lambda = L + (1 - C) * f * sinAlpha *
                         (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        if (std::fabs(lambda - prev) < 1e-14)
            break;
    }
    // u² follows from the second eccentricity and the azimuth of the geodesic at the equator.
    const double uSq = cos2Alpha * (a * a - b * b) / (b * b);
    const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    const double dSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4 *
                          (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                           B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    // The distance on the ellipsoid in metres.
    const double s = b * A * (sigma - dSigma);
    const double sinL = std::sin(lambda), cosL = std::cos(lambda);
    // The forward azimuth at each point; a negative angle has 360 added, so both end in [0, 360).
    double a1 = std::atan2(cosU2 * sinL, cosU1 * sinU2 - sinU1 * cosU2 * cosL) / rad;
    double a2 = std::atan2(cosU1 * sinL, -sinU1 * cosU2 + cosU1 * sinU2 * cosL) / rad;
    if (a1 < 0)
        a1 += 360;
    if (a2 < 0)
        a2 += 360;
    return {s, a1, a2};
}

// Difference of two angles in degrees, in (-180, 180].
inline double angleDiff(double a, double b)
{
    // fmod keeps the sign of a − b, which gives (−360, 360), and the two corrections move the
    // result into (−180, 180]; for example, a = 10 and b = 350 give −340, then 20.
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d <= -180)
        d += 360;
    return d;
}

// ---- Running gnss-sim ----------------------------------------------------------

inline std::string readFile(const std::string& path)
{
    // Binary mode keeps CR LF as it is; a file that is missing gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A fresh folder for one test, removed afterwards.
class ScratchDir {
public:
    ScratchDir()
    {
        char tmpl[] = "/tmp/gnss-sim-test-XXXXXX";
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder with mode 0700.
        path_ = mkdtemp(tmpl);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Starts gnss-sim with args, standard output and error to files; returns the pid.
inline pid_t startSim(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath)
{
    // argv[0] is the full path, and posix_spawn uses it as the program to run, with no PATH
    // search.
    std::vector<std::string> all{simPath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into all, which stays alive until the spawn returns.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptors 1 and 2 of the child are opened on the files, which are created or truncated
    // with mode 0644.
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // A spawn failure is reported as pid −1.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

inline int waitExit(pid_t pid)
{
    int status = 0;
    // The wait is retried when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal is reported as 128 plus the signal number, as shells report it;
    // for example, SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs gnss-sim to its end.
inline RunResult runSim(const std::vector<std::string>& args)
{
    ScratchDir dir;
    RunResult r;
    const pid_t pid = startSim(args, dir.file("out"), dir.file("err"));
    // When the spawn fails, exitCode stays −1 and both outputs stay empty.
    if (pid < 0)
        return r;
    // The program is waited for first, so both files are complete when read.
    r.exitCode = waitExit(pid);
    r.out = readFile(dir.file("out"));
    r.err = readFile(dir.file("err"));
    return r;
}

// Waits (in short steps, for a started program) until the path exists.
inline bool waitForPath(const std::string& path, int timeoutMs = 5000)
{
    // Counts 5 ms for each step and does not measure the time, so the real wait can be longer than
    // timeoutMs.
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0)
            return true;
        usleep(5000);
    }
    return false;
}

}  // namespace simtest
