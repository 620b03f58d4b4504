/*
 * Turns one unit's reports of a day into a GeoJSON FeatureCollection. The reports are cut into
 * runs wherever the gap between two reports reaches kRouteBreakMs, and each run is thinned with
 * simplifiedIndexes. Only the kept points' times, fixes, speeds and coordinates are written, and
 * the totals before and after thinning go under simplified.
 */
#include "office/drawings/RouteDrawing.h"

#include "office/drawings/Json.h"
#include "office/drawings/Simplify.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kv::office {
namespace {

constexpr double kMinTolerance = 0.05; // metres

} // namespace

std::string isoUtc(std::int64_t ms)
{
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds(ms)};
    // floor, not truncation, so times before 1970 still land on their own day with a positive time
    // of day.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    char buf[40];
    // hh_mm_ss of milliseconds gives subseconds in ms, hence three digits; 1000 ms reads
    // 1970-01-01T00:00:01.000Z.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                  int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count()),
                  int(hms.subseconds().count()));
    return buf;
}

std::string drawRoute(const RouteHead& head, const std::vector<RoutePoint>& points, std::optional<double> toleranceM)
{
    std::vector<LonLat> all;
    all.reserve(points.size());
    for (const RoutePoint& p : points)
        all.push_back({p.lon, p.lat});
    // Auto is a 2000th of the largest extent, at least kMinTolerance. An extent of 4000 m gives 2
    // m; one of 50 m gives 0.05 m rather than 0.025.
    const double tolerance = toleranceM ? *toleranceM : std::max(kMinTolerance, extentMetres({&all}) / 2000);

    Json j;
    j.beginObject();
    j.key("type").value("FeatureCollection");
    j.key("properties").beginObject();
    j.key("unit").beginObject();
    j.key("id").value(qint64(head.unitId));
    j.key("val").value(head.val);
    j.key("num").value(head.num);
    j.endObject();
    j.key("date").value(head.date);
    j.key("from").value(isoUtc(head.fromMs));
    j.key("to").value(isoUtc(head.toMs));
    j.key("points").value((long long)points.size());
    j.endObject();

    std::size_t kept = 0;
    j.key("features").beginArray();
    for (std::size_t start = 0; start < points.size();) {
        std::size_t end = start + 1;
        // Reports at 0, 60 000 and 400 000 ms make two runs, [0, 1] and [2], because the 340 000
        // ms gap reaches the 300 000 ms break.
        while (end < points.size() && points[end].time - points[end - 1].time < kRouteBreakMs)
            ++end;
        const std::vector<LonLat> line(all.begin() + std::ptrdiff_t(start), all.begin() + std::ptrdiff_t(end));
        std::vector<double> fixes;
        fixes.reserve(end - start);
        for (std::size_t i = start; i < end; ++i)
            fixes.push_back(double(points[i].fix));
        // The fix letters go in as the speeds, with a step of 0.5. Distinct letters differ by at
        // least 1, so every point where the fix changes is kept; the reported speeds play no part
        // in the thinning.
        const std::vector<std::size_t> idx = simplifiedIndexes(line, tolerance, &fixes, 0.5);
        kept += idx.size();

        j.beginObject();
        j.key("type").value("Feature");
        j.key("properties").beginObject();
        j.key("kind").value("route");
        j.key("times").beginArray();
        for (const std::size_t i : idx)
            j.value(isoUtc(points[start + i].time));
        j.endArray();
        j.key("fix").beginArray();
        for (const std::size_t i : idx)
            j.value(std::string(1, points[start + i].fix));
        j.endArray();
        j.key("speeds_kmh").beginArray();
        for (const std::size_t i : idx) {
            const auto& v = points[start + i].speedKmh;
            v ? j.value(*v) : j.null();
        }
        j.endArray();
        j.endObject();
        j.key("geometry").beginObject();
        // A run of one report is kept whole and drawn as a Point, since a LineString needs two
        // positions.
        if (idx.size() == 1) {
            j.key("type").value("Point");
            j.key("coordinates").pair(line[idx[0]].lon, line[idx[0]].lat);
        } else {
            j.key("type").value("LineString");
            j.key("coordinates").beginArray();
            for (const std::size_t i : idx)
                j.pair(line[i].lon, line[i].lat);
            j.endArray();
        }
        j.endObject();
        j.endObject();
        start = end;
    }
    j.endArray();
    j.key("simplified").beginObject();
    // A requested tolerance of 0 is written as 0; otherwise the tolerance used, given or worked
    // out.
    j.key("tolerance_m").value(toleranceM && *toleranceM == 0 ? 0.0 : tolerance);
    j.key("points_in").value((long long)points.size());
    j.key("points_out").value((long long)kept);
    j.endObject();
    j.endObject();
    return j.take();
}

} // namespace kv::office
