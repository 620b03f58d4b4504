/*
 * Computes a period's work from field tracks and groups it by unit. readReport turns the period
 * into a half-open millisecond range and asks the store for the fields worked in it. It reduces
 * each field's shapes to a FieldWork with fieldWork, then hands the list to assembleReport, which
 * groups adjacent fields of one unit and sums the totals per unit and overall. readPeriod parses
 * and checks the requested days, metresBetween gives the distances that the kilometres are summed
 * from, and the label helpers format names for people.
 */
#include "office/exports/WorkReport.h"

#include <QDateTime>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace kv::office {
namespace {

std::int64_t dayStart(const QDate& day, const QTimeZone& zone)
{
    return QDateTime(day, QTime(0, 0), zone).toMSecsSinceEpoch();
}

QDate readDay(const QString& text, const char* key)
{
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw std::invalid_argument(std::string(key) + " is not a day YYYY-MM-DD");
    return d;
}

} // namespace

std::int64_t ReportPeriod::fromMs() const { return dayStart(from, zone); }
// Ending at the next day's midnight makes the range half-open with the last day fully included.
// from equal to to gives one day, which is 23 or 25 hours on a day the clocks change.
std::int64_t ReportPeriod::toMs() const { return dayStart(to.addDays(1), zone); }

ReportPeriod readPeriod(const QString& from, const QString& to, const QTimeZone& zone)
{
    ReportPeriod p;
    p.zone = zone;
    p.from = readDay(from, "from");
    p.to = to.isEmpty() ? p.from : readDay(to, "to");
    if (p.to < p.from)
        throw std::invalid_argument("to is before from");
    // daysTo counts the days between the ends, so 400 days (daysTo 399) pass and 401 days (daysTo
    // 400) are refused.
    if (p.from.daysTo(p.to) >= kMaxReportDays)
        throw std::invalid_argument("a period is at most " + std::to_string(kMaxReportDays) + " days");
    return p;
}

void WorkTotals::add(const WorkTotals& o)
{
    fields += o.fields;
    workedM2 += o.workedM2;
    measuredM2 += o.measuredM2;
    hours += o.hours;
    kmDriven += o.kmDriven;
    kmSprayed += o.kmSprayed;
}

// The field counts as one, and each unknown value counts as zero in the sums.
WorkTotals FieldWork::totals() const
{
    WorkTotals t;
    t.fields = 1;
    t.workedM2 = field.workedM2.value_or(0);
    t.measuredM2 = measuredM2.value_or(0);
    t.hours = hours.value_or(0);
    t.kmDriven = kmDriven;
    t.kmSprayed = kmSprayed.value_or(0);
    return t;
}

double metresBetween(const LonLat& a, const LonLat& b)
{
    // The local radii of curvature at the middle latitude: for points metres
    // apart the error is far below a millimetre.
    constexpr double kA = 6378137.0;               // semi-major axis, metres
    constexpr double kF = 1 / 298.257223563;
    constexpr double kE2 = kF * (2 - kF);
    constexpr double kRad = std::numbers::pi / 180;
    // Both radii are taken at the mean latitude. meridian is the north-south radius a(1−e²)/W³ and
    // normal is the prime-vertical radius a/W, and the east offset is scaled by cos(lat).
    const double lat = (a.lat + b.lat) / 2 * kRad;
    const double s = std::sin(lat);
    const double w = std::sqrt(1 - kE2 * s * s);
    const double meridian = kA * (1 - kE2) / (w * w * w);
    const double normal = kA / w;
    const double north = (b.lat - a.lat) * kRad * meridian;
    const double east = (b.lon - a.lon) * kRad * normal * std::cos(lat);
    return std::hypot(north, east);
}

std::optional<FieldWork> fieldWork(const FieldInfo& field, const std::vector<FieldShape>& shapes, std::int64_t fromMs,
                                   std::int64_t toMs)
{
    FieldWork w;
    w.field = field;
    const FieldShape* track = nullptr;
    // A later track shape replaces an earlier one; among boundaries, the largest area is kept.
    for (const FieldShape& s : shapes) {
        if (s.kind == u"track")
            track = &s;
        else if (s.kind == u"boundary" && (!w.measuredM2 || s.areaM2 > *w.measuredM2))
            w.measuredM2 = s.areaM2;
    }
    w.startMs = field.head.beganAt;
    w.endMs = field.head.endedAt;
    // Without a track, the field's own start and end times stand and no distance is counted.
    if (!track)
        return w;
    const std::vector<LonLat>& p = track->points;
    // Without times, no point can be placed in the period. The whole track is summed as driven,
    // and hours and km sprayed stay empty.
    if (track->times.empty()) {
        for (std::size_t i = 1; i < p.size(); ++i)
            w.kmDriven += metresBetween(p[i - 1], p[i]) / 1000;
        return w;
    }
    const auto inPeriod = [&](std::int64_t t) { return t != kNoTime && t >= fromMs && t < toMs; };
    std::optional<std::int64_t> first, last;
    double ms = 0, driven = 0, sprayed = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const std::int64_t t = track->times[i];
        // A point outside the period is skipped but marks the field as worked beyond it; a point
        // with no time does not.
        if (!inPeriod(t)) {
            if (t != kNoTime)
                w.beyondPeriod = true;
            continue;
        }
        // first and last are the minimum and maximum times, not the first and last points in track
        // order.
        first = first ? std::min(*first, t) : t;
        last = last ? std::max(*last, t) : t;
        // A step counts only when both of its ends lie in the period.
        if (i == 0 || !inPeriod(track->times[i - 1]))
            continue;
        const std::int64_t dt = t - track->times[i - 1];
        // A step that goes back in time or takes longer than kBreakMs is a break: 30 s between
        // points counts, while 90 s adds neither time nor distance.
        if (dt < 0 || dt > kBreakMs)
            continue;
        // The step to a point counts as sprayed when the boom was on at it,
        // as the unit counts its area.
        const double m = metresBetween(p[i - 1], p[i]);
        ms += double(dt);
        driven += m;
        if (track->fills[i])
            sprayed += m;
    }
    // A timed track with no point in the period means the field is left out of the report.
    if (!first)
        return std::nullopt;
    w.startMs = first;
    w.endMs = last;
    w.hours = ms / 3600000.0;
    w.kmDriven = driven / 1000;
    w.kmSprayed = sprayed / 1000;
    return w;
}

WorkReport assembleReport(const ReportPeriod& period, std::vector<FieldWork> fields)
{
    WorkReport r;
    r.period = period;
    for (FieldWork& f : fields) {
        // Only adjacent fields are grouped: unit ids A, B, A give three UnitWork entries, so the
        // fields must come ordered by unit.
        if (r.units.empty() || r.units.back().id != f.field.unitId) {
            UnitWork u;
            u.id = f.field.unitId;
            u.val = f.field.val;
            u.num = f.field.num;
            u.displayName = f.field.unitDisplayName;
            r.units.push_back(std::move(u));
        }
        UnitWork& u = r.units.back();
        u.totals.add(f.totals());
        u.fields.push_back(std::move(f));
    }
    // The overall totals are summed from the unit totals after all fields are placed.
    for (const UnitWork& u : r.units)
        r.totals.add(u.totals);
    return r;
}

WorkReport readReport(FieldQueries& queries, const ReportPeriod& period, std::optional<std::int64_t> unitId)
{
    const std::int64_t from = period.fromMs(), to = period.toMs();
    std::vector<FieldWork> worked;
    // The range passed here runs from the first day's start to the start of the day after the
    // last.
    for (const FieldInfo& f : queries.workedIn(from, to, unitId))
        if (auto w = fieldWork(f, queries.shapes(f.head.id), from, to))
            worked.push_back(std::move(*w));
    return assembleReport(period, std::move(worked));
}

QString unitLabel(const QString& val, const QString& num, const std::optional<QString>& displayName)
{
    const QString ident = val + QStringLiteral(" / ") + num;
    return displayName ? *displayName + QStringLiteral(" (") + ident + u')' : ident;
}

QString fieldLabel(const FieldHead& head)
{
    return head.displayName ? *head.displayName + QStringLiteral(" (") + head.name + u')' : head.name;
}

} // namespace kv::office
