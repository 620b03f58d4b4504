/*
 * Converts coordinate lists and track columns to and from flat byte arrays in the machine's own
 * layout, which the static_assert requires to be little-endian. Each pack function writes values
 * back to back with no header. Each unpack takes its count from the byte length and drops trailing
 * bytes that do not fill a whole value. Rings are packed as two arrays, all points in order plus a
 * 32-bit count per ring, which unpackRings walks together.
 */
#include "office/store/Packed.h"

#include <bit>
#include <cstring>

namespace kv::office {

static_assert(std::endian::native == std::endian::little, "the packed coordinates are little-endian");

QByteArray packLonLat(const std::vector<LonLat>& points)
{
    // Each point takes 16 bytes, lon then lat; for example, 3 points give 48 bytes.
    QByteArray out(qsizetype(points.size() * 2 * sizeof(double)), Qt::Uninitialized);
    char* p = out.data();
    for (const LonLat& c : points) {
        std::memcpy(p, &c.lon, sizeof(double));
        std::memcpy(p + sizeof(double), &c.lat, sizeof(double));
        p += 2 * sizeof(double);
    }
    return out;
}

std::vector<LonLat> unpackLonLat(const QByteArray& bytes)
{
    // Only whole 16-byte points are read: 50 bytes give 3 points.
    std::vector<LonLat> out(std::size_t(bytes.size()) / (2 * sizeof(double)));
    const char* p = bytes.constData();
    for (LonLat& c : out) {
        std::memcpy(&c.lon, p, sizeof(double));
        std::memcpy(&c.lat, p + sizeof(double), sizeof(double));
        p += 2 * sizeof(double);
    }
    return out;
}

QByteArray packDoubles(const std::vector<double>& values)
{
    return QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(double)));
}

std::vector<double> unpackDoubles(const QByteArray& bytes)
{
    // Counts whole 8-byte values only; memcpy is skipped when there are none.
    std::vector<double> out(std::size_t(bytes.size()) / sizeof(double));
    if (!out.empty())
        std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(double));
    return out;
}

QByteArray packTimes(const std::vector<std::int64_t>& ms)
{
    return QByteArray(reinterpret_cast<const char*>(ms.data()), qsizetype(ms.size() * sizeof(std::int64_t)));
}

std::vector<std::int64_t> unpackTimes(const QByteArray& bytes)
{
    std::vector<std::int64_t> out(std::size_t(bytes.size()) / sizeof(std::int64_t));
    if (!out.empty())
        std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(std::int64_t));
    return out;
}

QByteArray packFlags(const std::vector<std::uint8_t>& flags)
{
    return QByteArray(reinterpret_cast<const char*>(flags.data()), qsizetype(flags.size()));
}

std::vector<std::uint8_t> unpackFlags(const QByteArray& bytes)
{
    // Each byte becomes one flag, whatever its value.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A first pass sums the points so both arrays are sized exactly, and a second fills them. For
// example, rings of 4 and 5 points give 9 points, 144 coordinate bytes and 8 size bytes.
PackedRings packRings(const std::vector<Placemark>& placemarks)
{
    PackedRings out;
    for (const Placemark& p : placemarks)
        out.points += std::int64_t(p.ring.size());
    out.coords = QByteArray(qsizetype(out.points * 2 * qsizetype(sizeof(double))), Qt::Uninitialized);
    out.sizes = QByteArray(qsizetype(placemarks.size() * sizeof(std::uint32_t)), Qt::Uninitialized);
    char* c = out.coords.data();
    char* n = out.sizes.data();
    for (const Placemark& p : placemarks) {
        const auto size = std::uint32_t(p.ring.size());
        std::memcpy(n, &size, sizeof size);
        n += sizeof size;
        for (const LonLat& point : p.ring) {
            std::memcpy(c, &point.lon, sizeof(double));
            std::memcpy(c + sizeof(double), &point.lat, sizeof(double));
            c += 2 * sizeof(double);
        }
    }
    return out;
}

std::vector<std::vector<LonLat>> unpackRings(const QByteArray& coords, const QByteArray& sizes)
{
    const std::vector<LonLat> points = unpackLonLat(coords);
    std::vector<std::vector<LonLat>> out(std::size_t(sizes.size()) / sizeof(std::uint32_t));
    std::size_t at = 0;
    const char* n = sizes.constData();
    for (std::vector<LonLat>& ring : out) {
        std::uint32_t size = 0;
        std::memcpy(&size, n, sizeof size);
        n += sizeof size;
        // Compared against the points left, so that at + size cannot wrap. A ring that runs past
        // the coordinates empties the whole result: 3 points with sizes 2 and 2 leave 1 for the
        // second ring, so the result is {}. Points left over after the last ring are ignored.
        if (size > points.size() - at)
            return {};
        ring.assign(points.begin() + std::ptrdiff_t(at), points.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    return out;
}

} // namespace kv::office
