/*
 * Reads units and their reports for the API with Qt SQL. Each query runs through exec with bound
 * values, looks up its column positions once through Columns, and turns rows into UnitRow or
 * RoutePoint. The unit list and the latest-report query both join each unit's last_position_id to
 * positions. They share kPositionColumns with PositionReader, which fills lastReport, or leaves it
 * empty when the joined received is NULL. Scope limits go into the SQL as the text scopeCondition
 * writes. route reads positions alone, timed by the fix or else by arrival.
 */
#include "office/store/UnitQueries.h"

#include "office/store/Columns.h"

namespace kv::office {
namespace {

// The columns of the unit's latest report (positions p), as PositionRow reads them.
const char* const kPositionColumns = "p.received AS received, p.lat AS lat, p.lon AS lon, p.fix_time AS fix_time,"
                                     " p.status AS status, p.mode AS mode, p.speed_kmh AS speed_kmh,"
                                     " p.course_deg AS course_deg, p.gps_sats AS gps_sats, p.glonass_sats AS glonass_sats";

// A NULL column becomes nullopt, so a missing time stays distinct from 0; optionalText and
// optionalReal below do the same for text and reals.
std::optional<std::int64_t> optionalMs(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<std::int64_t>(v.toLongLong());
}

std::optional<QString> optionalText(const QVariant& v) { return v.isNull() ? std::nullopt : std::optional(v.toString()); }

std::optional<double> optionalReal(const QVariant& v) { return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble()); }

// Reads the report columns of the rows of q.
class PositionReader {
public:
    // Each column's position is looked up once here, so every row is then read by index; c must
    // describe the query that operator() later reads.
    explicit PositionReader(const Columns& c)
        : received_(c("received")), lat_(c("lat")), lon_(c("lon")), fixTime_(c("fix_time")), status_(c("status")),
          mode_(c("mode")), speed_(c("speed_kmh")), course_(c("course_deg")), gps_(c("gps_sats")), glonass_(c("glonass_sats"))
    {
    }
    std::optional<PositionRow> operator()(const QSqlQuery& q) const
    {
        // received alone decides: with the LEFT JOIN in units(), a unit without a last position
        // gives NULL in every report column.
        if (q.value(received_).isNull())
            return std::nullopt; // the unit has not reported
        PositionRow p;
        p.received = q.value(received_).toLongLong();
        p.lat = q.value(lat_).toDouble();
        p.lon = q.value(lon_).toDouble();
        p.fixTime = optionalMs(q.value(fixTime_));
        p.status = q.value(status_).toString();
        p.mode = q.value(mode_).toString();
        p.speedKmh = optionalReal(q.value(speed_));
        p.courseDeg = optionalReal(q.value(course_));
        // Satellite counts read a NULL as 0, unlike speed and course, which stay empty.
        p.gpsSats = q.value(gps_).toInt();
        p.glonassSats = q.value(glonass_).toInt();
        return p;
    }

private:
    int received_, lat_, lon_, fixTime_, status_, mode_, speed_, course_, gps_, glonass_;
};

} // namespace

UnitQueries::UnitQueries(Database& db)
    : db_(db)
{
}

std::vector<UnitRow> UnitQueries::units(const UnitScope& scope)
{
    QSqlDatabase db = db_.connection();
    // The LEFT JOIN keeps units that never reported, and a subquery counts fields per unit; one
    // arg call fills %1 with the shared report columns and %2 with the scope condition.
    QSqlQuery q = exec(db, QStringLiteral("SELECT u.id AS id, u.val AS val, u.num AS num, u.display_name AS display_name,"
                                          " u.first_seen AS first_seen,"
                                          " u.last_upload AS last_upload, u.key_set AS key_set,"
                                          " (SELECT COUNT(*) FROM fields f WHERE f.unit_id = u.id) AS fields, %1"
                                          " FROM units u LEFT JOIN positions p ON p.id = u.last_position_id WHERE %2 ORDER BY u.id")
                                .arg(QLatin1String(kPositionColumns), scopeCondition(scope, QStringLiteral("u.id"))));
    // Positions are resolved before the loop, so each row reads by index, not by name.
    const Columns c(q);
    const int id = c("id"), val = c("val"), num = c("num"), displayName = c("display_name"), firstSeen = c("first_seen"),
              lastUpload = c("last_upload"), fields = c("fields"), keySet = c("key_set");
    const PositionReader position(c);
    std::vector<UnitRow> out;
    while (q.next()) {
        UnitRow u;
        u.id = q.value(id).toLongLong();
        u.val = q.value(val).toString();
        u.num = q.value(num).toString();
        u.displayName = optionalText(q.value(displayName));
        u.firstSeen = q.value(firstSeen).toLongLong();
        u.lastUpload = optionalMs(q.value(lastUpload));
        u.keySet = optionalMs(q.value(keySet));
        u.fields = q.value(fields).toLongLong();
        // Stays empty for a unit that has not reported.
        u.lastReport = position(q);
        out.push_back(std::move(u));
    }
    return out;
}

bool UnitQueries::unitExists(std::int64_t id)
{
    QSqlDatabase db = db_.connection();
    // The unit exists when scalar yields a valid value for this id.
    return scalar(db, QStringLiteral("SELECT id FROM units WHERE id = ?"), {qint64(id)}).isValid();
}

std::optional<UnitRow> UnitQueries::unit(std::int64_t id)
{
    QSqlDatabase db = db_.connection();
    // Only identification columns: displayName, keySet, fields and lastReport keep their defaults.
    QSqlQuery q = exec(db, QStringLiteral("SELECT id, val, num, first_seen, last_upload FROM units WHERE id = ?"), {qint64(id)});
    // No row means no unit of that id.
    if (!q.next())
        return std::nullopt;
    const Columns c(q);
    UnitRow u;
    u.id = q.value(c("id")).toLongLong();
    u.val = q.value(c("val")).toString();
    u.num = q.value(c("num")).toString();
    u.firstSeen = q.value(c("first_seen")).toLongLong();
    u.lastUpload = optionalMs(q.value(c("last_upload")));
    return u;
}

std::vector<UnitRow> UnitQueries::latestPositions(std::int64_t sinceMs, const UnitScope& scope)
{
    QSqlDatabase db = db_.connection();
    // The inner JOIN together with p.received >= ? drops units that never reported and those whose
    // latest report is older than sinceMs. A NULL received fails the comparison, so every row here
    // has a report and lastReport is always set.
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT u.id AS id, u.val AS val, u.num AS num, u.display_name AS display_name, %1 FROM units u"
                                      " JOIN positions p ON p.id = u.last_position_id WHERE p.received >= ? AND %2 ORDER BY u.id")
                           .arg(QLatin1String(kPositionColumns), scopeCondition(scope, QStringLiteral("u.id"))),
                       {qint64(sinceMs)});
    const Columns c(q);
    const int id = c("id"), val = c("val"), num = c("num"), displayName = c("display_name");
    const PositionReader position(c);
    std::vector<UnitRow> out;
    while (q.next()) {
        UnitRow u;
        u.id = q.value(id).toLongLong();
        u.val = q.value(val).toString();
        u.num = q.value(num).toString();
        u.displayName = optionalText(q.value(displayName));
        u.lastReport = position(q);
        out.push_back(std::move(u));
    }
    return out;
}

std::vector<RoutePoint> UnitQueries::route(std::int64_t unitId, std::int64_t fromMs, std::int64_t toMs)
{
    QSqlDatabase db = db_.connection();
    // The expression is the one of the index positions_unit_time, word for word.
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT COALESCE(fix_time, received) AS t, lat, lon, status, mode, speed_kmh FROM positions"
                                      " WHERE unit_id = ? AND COALESCE(fix_time, received) >= ? AND COALESCE(fix_time, received) < ?"
                                      " ORDER BY COALESCE(fix_time, received), id"),
                       {qint64(unitId), qint64(fromMs), qint64(toMs)});
    // The ORDER BY ends on id, so reports of equal time keep a fixed order between calls.
    const Columns c(q);
    const int t = c("t"), lat = c("lat"), lon = c("lon"), status = c("status"), mode = c("mode"), speed = c("speed_kmh");
    // Example: status "A" with mode "D" gives 'D'; status "A" with an empty mode gives 'A'; any
    // status other than "A" gives 'V', whatever the mode.
    const auto fixOf = [](const QString& status, const QString& mode) {
        if (status != u"A")
            return 'V';
        if (mode.isEmpty())
            return 'A';
        const char16_t letter = mode.front().unicode();
        // A first letter outside ASCII becomes '?', since the fix is kept as one char.
        return letter < 128 ? char(letter) : '?';
    };
    std::vector<RoutePoint> out;
    while (q.next())
        out.push_back({q.value(t).toLongLong(), q.value(lat).toDouble(), q.value(lon).toDouble(),
                       fixOf(q.value(status).toString(), q.value(mode).toString()), optionalReal(q.value(speed))});
    return out;
}

} // namespace kv::office
