/*
 * Computes a repeatable synthetic sky for one time and place. Circular orbits for GPS, and
 * optionally GLONASS, are built once. Each is advanced from J2000 by its period, turned into the
 * earth-fixed frame by the earth rotation angle, and converted into elevation and azimuth seen
 * from the receiver; two fixed geostationary SBAS satellites go through the same path. Signal
 * strength follows elevation plus a hash-seeded wander, and up to 12 high, strong satellites per
 * system are marked used. The geometry of the used satellites is inverted to give the DOP values
 * that SkyView hands on, with its GSV and GSA lists, to the sentence builders.
 */
#include "Sky.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kv::sim {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
constexpr double kEarthRate = 7.2921151467e-5;    // rad/s
constexpr double kSiderealDay = 86164.0905;        // s
constexpr double kGpsRadius = 26559700.0;          // m
constexpr double kGlonassRadius = 25508200.0;      // m
constexpr double kGeoRadius = 42164170.0;          // m
constexpr UtcMs kJ2000 = 946728000000;             // 2000-01-01T12:00:00Z
constexpr double kGmstAtJ2000 = 280.46061837 * kDeg;

struct Orbit {
    int prn;
    double raan;        // rad, right ascension of the ascending node
    double argLat0;     // rad, argument of latitude at J2000
    double inclination; // rad
    double radius;      // m
    double period;      // s
};

// GPS: 32 PRNs over six planes (6, 6, 5, 5, 5, 5), scattered like the real
// constellation rather than numbered in order.
constexpr std::array<int, 32> kGpsPrns = {5,  17, 29, 2,  11, 23, 8,  20, 31, 14, 26, 1,  13, 25, 7,  19,
                                          30, 4,  16, 28, 10, 22, 3,  15, 27, 9,  21, 32, 6,  18, 12, 24};

std::vector<Orbit> makeOrbits(bool glonass)
{
    std::vector<Orbit> orbits;
    const int perPlane[6] = {6, 6, 5, 5, 5, 5};
    int k = 0;
    for (int plane = 0; plane < 6; ++plane)
        for (int slot = 0; slot < perPlane[plane]; ++slot)
            orbits.push_back({kGpsPrns[k++], (plane * 60.0 + 17.0) * kDeg,
                              (slot * 360.0 / perPlane[plane] + plane * 27.0) * kDeg, 55.0 * kDeg, kGpsRadius,
                              kSiderealDay / 2.0});
    if (glonass)
        for (int plane = 0; plane < 3; ++plane)
            for (int slot = 0; slot < 8; ++slot)
                orbits.push_back({65 + plane * 8 + slot, (plane * 120.0 + 5.0) * kDeg,
                                  (slot * 45.0 + plane * 15.0) * kDeg, 64.8 * kDeg, kGlonassRadius,
                                  kSiderealDay * 8.0 / 17.0});
    return orbits;
}

// Geostationary SBAS satellites over Europe: NMEA number and longitude.
constexpr std::array<std::pair<int, double>, 2> kSbas = {{{36, 31.5}, {49, 5.0}}};

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Smooth seeded wander in [-1, 1] that changes over tens of seconds.
double wander(std::uint64_t seed, int prn, double seconds)
{
    constexpr double kKnot = 20.0;  // s between independent values
    // k is the knot just before `seconds` and frac is the position towards the next one. For
    // example, 50 s gives k = 2 and frac = 0.5.
    const double k = std::floor(seconds / kKnot);
    const double frac = seconds / kKnot - k;
    auto at = [&](double knot) {
        const std::uint64_t h = mix(seed ^ mix(static_cast<std::uint64_t>(prn) * 0x1000193ULL ^
                                               static_cast<std::uint64_t>(static_cast<std::int64_t>(knot))));
        // The high bits of the hash become a value in [-1, 1).
        return static_cast<double>(h >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    };
    // The cosine weight goes from 0 to 1 with zero slope at both knots, so the wander has no
    // kinks. At frac 0.5 it is the plain mean of the two knot values.
    const double w = (1.0 - std::cos(frac * kPi)) / 2.0;
    return at(k) * (1.0 - w) + at(k + 1.0) * w;
}

struct LookAngles {
    double elevationDeg, azimuthDeg;
};

LookAngles look(const Ecef& rx, const GeoPoint& where, const Ecef& sat)
{
    const double dx = sat.x - rx.x, dy = sat.y - rx.y, dz = sat.z - rx.z;
    const double phi = where.latDeg * kDeg, lam = where.lonDeg * kDeg;
    // The receiver-to-satellite vector is rotated into local east, north and up. Elevation is then
    // atan2(up, horizontal) and azimuth is atan2(east, north), clockwise from north. A satellite
    // straight overhead gives e = n = 0 and an elevation of 90.
    const double e = -std::sin(lam) * dx + std::cos(lam) * dy;
    const double n = -std::sin(phi) * std::cos(lam) * dx - std::sin(phi) * std::sin(lam) * dy + std::cos(phi) * dz;
    const double u = std::cos(phi) * std::cos(lam) * dx + std::cos(phi) * std::sin(lam) * dy + std::sin(phi) * dz;
    return {std::atan2(u, std::hypot(e, n)) / kDeg, normalizeDegrees360(std::atan2(e, n) / kDeg)};
}

// Inverse of a small symmetric positive matrix by Gauss-Jordan elimination;
// false when it is singular (geometry too poor for a solution).
bool invert(std::vector<std::vector<double>>& m)
{
    const std::size_t n = m.size();
    std::vector<std::vector<double>> inv(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        inv[i][i] = 1.0;
    for (std::size_t c = 0; c < n; ++c) {
        // Partial pivoting: the row with the largest absolute value in column c is used, which
        // keeps the division by d as well-conditioned as possible.
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        if (std::fabs(m[pivot][c]) < 1e-12)
            return false;
        std::swap(m[c], m[pivot]);
        std::swap(inv[c], inv[pivot]);
        const double d = m[c][c];
        for (std::size_t k = 0; k < n; ++k) {
            m[c][k] /= d;
            inv[c][k] /= d;
        }
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double factor = m[r][c];
            for (std::size_t k = 0; k < n; ++k) {
                m[r][k] -= factor * m[c][k];
                inv[r][k] -= factor * inv[c][k];
            }
        }
    }
    m = std::move(inv);
    return true;
}

}  // namespace

SkyModel::SkyModel(std::uint64_t seed, bool withGlonass) : m_seed(seed), m_glonass(withGlonass) {}

SkyView SkyModel::view(UtcMs time, const GeoPoint& where, double heightM) const
{
    // The function-local statics are built once, on the first call, and shared by every SkyModel.
    static const std::vector<Orbit> kWithGlonass = makeOrbits(true);
    static const std::vector<Orbit> kGpsOnly = makeOrbits(false);
    const std::vector<Orbit>& orbits = m_glonass ? kWithGlonass : kGpsOnly;

    // t is negative before J2000. theta is not wrapped, because only its sine and cosine are used.
    const double t = static_cast<double>(time - kJ2000) / 1000.0;  // s since J2000
    const double theta = kGmstAtJ2000 + kEarthRate * t;            // earth rotation angle
    const Ecef rx = toEcef(where, heightM);
    SkyView view;

    auto add = [&](GnssSystem system, int prn, const Ecef& sat) {
        const LookAngles la = look(rx, where, sat);
        // Below 5 degrees a satellite is dropped. From 5 to 7 degrees it is listed with snrDbHz
        // -1, and from 7 degrees it gets a signal.
        if (la.elevationDeg < kElevationMaskDeg)
            return;
        SkySatellite s;
        s.system = system;
        s.prn = prn;
        s.elevationDeg = la.elevationDeg;
        s.azimuthDeg = la.azimuthDeg;
        if (la.elevationDeg >= kTrackingMaskDeg) {
            const double base = system == GnssSystem::Glonass ? 30.0 : 32.0;
            // For GPS at 90 degrees the level is 32 + 16 = 48, plus or minus 3. At 7 degrees it is
            // about 33.9, plus or minus 3. GLONASS runs 2 dB lower. The result is clamped to
            // 20..52 and then rounded.
            const double snr = base + 16.0 * std::sin(la.elevationDeg * kDeg) + 3.0 * wander(m_seed, prn, t);
            s.snrDbHz = static_cast<int>(std::lround(std::clamp(snr, 20.0, 52.0)));
        }
        view.satellites.push_back(s);
    };

    for (const Orbit& o : orbits) {
        // The fmod keeps the angle of orbits completed small even for large t.
        const double u = o.argLat0 + 2.0 * kPi * std::fmod(t / o.period, 1.0);
        // Inertial position in the orbital plane turned to the node, then
        // rotated with the earth.
        const double xi = o.radius * (std::cos(o.raan) * std::cos(u) - std::sin(o.raan) * std::sin(u) * std::cos(o.inclination));
        const double yi = o.radius * (std::sin(o.raan) * std::cos(u) + std::cos(o.raan) * std::sin(u) * std::cos(o.inclination));
        const double zi = o.radius * std::sin(u) * std::sin(o.inclination);
        // A rotation by -theta about the z axis takes the inertial position into the earth-fixed
        // frame.
        const Ecef sat{std::cos(theta) * xi + std::sin(theta) * yi, -std::sin(theta) * xi + std::cos(theta) * yi, zi};
        // PRNs above 64 mark GLONASS, so the system follows from the numbering.
        add(o.prn > 64 ? GnssSystem::Glonass : GnssSystem::Gps, o.prn, sat);
    }
    for (const auto& [prn, lonDeg] : kSbas)
        add(GnssSystem::Sbas, prn, {kGeoRadius * std::cos(lonDeg * kDeg), kGeoRadius * std::sin(lonDeg * kDeg), 0.0});

    // Sorting by PRN puts GPS (1-32), SBAS and then GLONASS in order, as SkyView's comment says.
    std::sort(view.satellites.begin(), view.satellites.end(),
              [](const SkySatellite& a, const SkySatellite& b) { return a.prn < b.prn; });

    // Solution: the highest tracked satellites of each system, 12 at most each.
    for (GnssSystem sys : {GnssSystem::Gps, GnssSystem::Glonass}) {
        // The pointers stay valid because view.satellites is not resized after the sort above.
        // SBAS satellites are never candidates.
        std::vector<SkySatellite*> candidates;
        for (SkySatellite& s : view.satellites)
            if (s.system == sys && s.snrDbHz >= 30 && s.elevationDeg >= kSolutionMaskDeg)
                candidates.push_back(&s);
        std::sort(candidates.begin(), candidates.end(),
                  [](const SkySatellite* a, const SkySatellite* b) { return a->elevationDeg > b->elevationDeg; });
        for (std::size_t i = 0; i < candidates.size() && i < 12; ++i)
            candidates[i]->used = true;
    }

    // Dilution of precision from the geometry: east, north, up and one clock
    // unknown per system in use.
    bool gpsUsed = false, gloUsed = false;
    for (const SkySatellite& s : view.satellites) {
        if (!s.used)
            continue;
        ++view.usedCount;
        (s.system == GnssSystem::Glonass ? gloUsed : gpsUsed) = true;
    }
    // There are three position unknowns plus one clock unknown per system, so 4 with GPS alone and
    // 5 with both systems.
    const std::size_t unknowns = 3 + (gpsUsed ? 1 : 0) + (gloUsed ? 1 : 0);
    // There must be at least as many used satellites as unknowns. Five used satellites split 3 GPS
    // and 2 GLONASS are enough; 4 GPS with 1 GLONASS are also 5 and therefore enough.
    if (view.usedCount >= static_cast<int>(unknowns) && unknowns > 3) {
        std::vector<std::vector<double>> n(unknowns, std::vector<double>(unknowns, 0.0));
        for (const SkySatellite& s : view.satellites) {
            if (!s.used)
                continue;
            const double el = s.elevationDeg * kDeg, az = s.azimuthDeg * kDeg;
            // The row holds the negated unit line-of-sight (east, north, up) and a 1 in the clock
            // column of its own system. Summing row times row builds the normal matrix.
            std::vector<double> row = {-std::cos(el) * std::sin(az), -std::cos(el) * std::cos(az), -std::sin(el)};
            if (gpsUsed)
                row.push_back(s.system == GnssSystem::Glonass ? 0.0 : 1.0);
            if (gloUsed)
                row.push_back(s.system == GnssSystem::Glonass ? 1.0 : 0.0);
            for (std::size_t i = 0; i < unknowns; ++i)
                for (std::size_t j = 0; j < unknowns; ++j)
                    n[i][j] += row[i] * row[j];
        }
        if (invert(n)) {
            view.fix = true;
            // The inverse's diagonal holds the east, north and up variances. When the matrix is
            // singular, fix stays false and the DOPs keep their 99.99 defaults.
            view.dops.hdop = std::sqrt(n[0][0] + n[1][1]);
            view.dops.vdop = std::sqrt(n[2][2]);
            view.dops.pdop = std::sqrt(n[0][0] + n[1][1] + n[2][2]);
        }
    }
    return view;
}

std::vector<SatelliteInView> SkyView::gsvList(bool glonass) const
{
    std::vector<SatelliteInView> out;
    for (const SkySatellite& s : satellites) {
        if ((s.system == GnssSystem::Glonass) != glonass)
            continue;
        // Azimuth is rounded and then taken modulo 360, so 359.6 reads 0. A false glonass flag
        // collects GPS and SBAS together.
        out.push_back({s.prn, static_cast<int>(std::lround(s.elevationDeg)),
                       static_cast<int>(std::lround(s.azimuthDeg)) % 360, s.snrDbHz});
    }
    return out;
}

std::vector<int> SkyView::usedPrns(GnssSystem system) const
{
    std::vector<int> out;
    // The PRNs come in PRN order, because the satellites were sorted that way in view.
    for (const SkySatellite& s : satellites)
        if (s.used && s.system == system && out.size() < 12)
            out.push_back(s.prn);
    return out;
}

}  // namespace kv::sim
