/*
 * Builds a field's GeoJSON drawing and keeps the thinned drawings in a cache of at most
 * kKeptBytes, filled on request and by a background thread. answer reads the field's head, works
 * out the tolerance and builds a cache key from the field id, its generation, its upload time and
 * the tolerance text. The making_ set lets only one caller draw a key while the others wait on
 * done_ and then read it from the cache. changed moves a field's generation on and schedules a
 * redraw after settle_. run takes the earliest due field and draws it with "auto" under lock_,
 * which guards due_, generations_, making_, drawing_ and made_.
 */
#include "FieldDrawings.h"

#include "ApiValues.h"
#include "OfficeLog.h"
#include "OfficeStore.h"
#include "Simplify.h"

#include <QSqlQuery>

#include <algorithm>

namespace kv::office {
namespace {

// The finest drawing the page asks for, metres.
constexpr double kMinTolerance = 0.05;
// The drawings kept, bytes: a page-sized drawing of a field of a million
// points is a few megabytes.
constexpr std::size_t kKeptBytes = std::size_t(64) << 20;

// Writes the points at the kept indexes, then the first kept point again to close the ring. When
// no index is kept the ring is an empty array rather than a lone closing point.
void ring(Json& j, const std::vector<LonLat>& points, const std::vector<std::size_t>& kept)
{
    j.beginArray(); // one outer ring, closed as GeoJSON wants it
    for (const std::size_t i : kept)
        j.pair(points[i].lon, points[i].lat);
    if (!kept.empty())
        j.pair(points[kept.front()].lon, points[kept.front()].lat);
    j.endArray();
}

// One row of the shapes table, unpacked. kind is "boundary", "strip" or "track". areaM2 is the
// area of the file the shape came from. speeds is empty when the row stores a null, which is how
// recordFile stores non-track shapes.
struct Shape {
    QString kind;
    int k, seq;
    double areaM2;
    std::vector<LonLat> points;
    std::vector<double> speeds;
};

// The field's head: what it is, whose, and its worked area.
void writeProperties(Json& j, QSqlDatabase& db, std::int64_t id, const QSqlQuery& f)
{
    // Columns 0 to 4 of the head query are the field's head and 5 to 7 the unit's id, val and num,
    // so this must follow the SELECT order in answer.
    j.key("properties").beginObject();
    j.key("id").value(qint64(id));
    writeFieldHead(j, f, 0);
    j.key("unit").beginObject();
    j.key("id").value(f.value(5).toLongLong());
    j.key("val").value(f.value(6).toString());
    j.key("num").value(f.value(7).toString());
    j.endObject();
    // Kind 0 is the strips file; "worked" is left out entirely when the field has no strips file
    // yet.
    QSqlQuery worked = exec(db, QStringLiteral("SELECT area_m2 FROM field_files WHERE field_id = ? AND kind = 0"), {qint64(id)});
    if (worked.next()) {
        j.key("worked").beginObject();
        writeArea(j, worked.value(0).toDouble());
        j.endObject();
    }
    j.endObject();
}

void writeShape(Json& j, const Shape& shape, const std::vector<std::size_t>& idx)
{
    j.beginObject();
    j.key("type").value("Feature");
    j.key("properties").beginObject();
    j.key("kind").value(shape.kind);
    // Each kind carries different properties: boundaries their measurement number and area, strips
    // their sequence, and tracks one speed per kept point.
    if (shape.kind == u"boundary") {
        j.key("k").value(shape.k);
        writeArea(j, shape.areaM2);
    } else if (shape.kind == u"strip") {
        j.key("seq").value(shape.seq);
    } else {
        j.key("speeds_kmh").beginArray();
        for (const std::size_t i : idx)
            i < shape.speeds.size() ? j.value(shape.speeds[i]) : j.null();
        j.endArray();
    }
    j.endObject();
    j.key("geometry").beginObject();
    // A track is an open line; every other kind is a polygon with one outer ring, closed by ring.
    if (shape.kind == u"track") {
        j.key("type").value("LineString");
        j.key("coordinates").beginArray();
        for (const std::size_t i : idx)
            j.pair(shape.points[i].lon, shape.points[i].lat);
        j.endArray();
    } else {
        j.key("type").value("Polygon");
        j.key("coordinates").beginArray();
        ring(j, shape.points, idx);
        j.endArray();
    }
    j.endObject();
    j.endObject();
}

// The drawing itself. tolerance: metres, 0 for every point; nullopt for
// "auto" (half a pixel of the field shown whole on a screen some 1000 px
// wide). withSummary: the answer says how it was thinned.
std::string draw(QSqlDatabase& db, std::int64_t id, const QSqlQuery& head, std::optional<double> tolerance, bool withSummary)
{
    Json j;
    j.beginObject();
    j.key("type").value("FeatureCollection");
    writeProperties(j, db, id, head);

    // The shapes whole first: the tolerance of a drawing depends on the
    // field's extent.
    std::vector<Shape> shapes;
    // The ORDER BY fixes the order of the features: file kind first, then measurement number, then
    // sequence. The same field therefore always yields the same document.
    QSqlQuery s = exec(db,
                       QStringLiteral("SELECT s.shape, s.k, s.seq, s.coords, s.speeds, ff.area_m2 FROM shapes s"
                                      " JOIN field_files ff ON ff.id = s.file_id WHERE s.field_id = ?"
                                      " ORDER BY ff.kind, s.k, s.seq"),
                       {qint64(id)});
    while (s.next())
        shapes.push_back({s.value(0).toString(), s.value(1).toInt(), s.value(2).toInt(), s.value(5).toDouble(),
                          unpackLonLat(s.value(3).toByteArray()), unpackDoubles(s.value(4).toByteArray())});
    // Worked example: shapes spanning 600 m give 600 / 2000 = 0.3 m. A plot spanning 40 m gives
    // 0.02, which is raised to kMinTolerance, 0.05.
    if (!tolerance) {
        std::vector<const std::vector<LonLat>*> lines;
        for (const Shape& shape : shapes)
            lines.push_back(&shape.points);
        tolerance = std::max(kMinTolerance, extentMetres(lines) / 2000);
    }

    std::size_t pointsIn = 0, pointsOut = 0;
    j.key("features").beginArray();
    for (const Shape& shape : shapes) {
        const std::vector<std::size_t> idx =
            simplifiedIndexes(shape.points, *tolerance, shape.kind == u"track" ? &shape.speeds : nullptr);
        pointsIn += shape.points.size();
        pointsOut += idx.size();
        writeShape(j, shape, idx);
    }
    j.endArray();
    // Only cached drawings carry the summary; the full drawing from answer without a tolerance
    // omits it.
    if (withSummary) {
        j.key("simplified").beginObject();
        j.key("tolerance_m").value(*tolerance);
        j.key("points_in").value((long long)pointsIn);
        j.key("points_out").value((long long)pointsOut);
        j.endObject();
    }
    j.endObject();
    return j.take();
}

} // namespace

// The background thread starts running run as soon as the object is constructed and stops only in
// the destructor.
FieldDrawings::FieldDrawings(Database& db, std::chrono::milliseconds settle)
    : db_(db)
    , settle_(settle)
    , cache_(kKeptBytes)
    , thread_([this] { run(); })
{
}

FieldDrawings::~FieldDrawings()
{
    {
        std::lock_guard guard(lock_);
        // stopping_ is set under the lock so that run, which reads it under the same lock, cannot
        // miss it between its check and its wait. A drawing in progress is still finished before
        // the loop ends.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::uint64_t FieldDrawings::generation(std::int64_t fieldId)
{
    std::lock_guard guard(lock_);
    const auto it = generations_.find(fieldId);
    // A field never changed since start is at generation 0.
    return it == generations_.end() ? 0 : it->second;
}

FieldAnswer FieldDrawings::answer(std::int64_t id, const std::optional<std::string>& tolerance)
{
    // Read before the field: a record stored while this drawing is made
    // moves the generation on, so the drawing is kept under a key no later
    // request asks for.
    const std::uint64_t gen = generation(id);
    QSqlDatabase db = db_.connection();
    QSqlQuery head = exec(db,
                          QStringLiteral("SELECT f.number, f.name, f.date_begin, f.date_end, f.uploaded, u.id, u.val, u.num"
                                         " FROM fields f JOIN units u ON u.id = f.unit_id WHERE f.id = ?"),
                          {qint64(id)});
    // An unknown field id gives 404 before any drawing is made or cached.
    if (!head.next())
        return {404, {}, QStringLiteral("no such field")};
    if (!tolerance)
        return {200, draw(db, id, head, 0.0, false), {}};

    std::optional<double> metres; // nullopt: auto
    if (*tolerance != "auto") {
        bool ok = false;
        const double t = QString::fromStdString(*tolerance).toDouble(&ok);
        // The !(t >= 0) form also refuses NaN, which fails every comparison. "inf" fails the upper
        // bound.
        if (!ok || !(t >= 0) || t > 1e6)
            return {400, {}, QStringLiteral("tolerance is \"auto\" or metres from 0 to 1000000")};
        metres = t;
    }
    // Another server on the same database stores records this one does not
    // hear of: the upload time keeps their drawings apart.
    const std::string key = std::to_string(id) + '/' + std::to_string(gen) + '/' + std::to_string(head.value(4).toLongLong())
        + '/' + *tolerance;
    {
        std::unique_lock guard(lock_);
        // Waiting until no one else is making this key means a second request for it finds the
        // first one's drawing in the cache instead of drawing it again.
        done_.wait(guard, [&] { return !making_.count(key); });
        if (auto kept = cache_.find(key))
            return {200, std::move(*kept), {}};
        making_.insert(key);
    }
    std::string json;
    try {
        json = draw(db, id, head, metres, true);
    } catch (...) {
        {
            std::lock_guard guard(lock_);
            making_.erase(key);
        }
        done_.notify_all();
        throw;
    }
    cache_.put(key, json);
    {
        std::lock_guard guard(lock_);
        making_.erase(key);
        // made_ counts only drawings built for the cache, including those started by the
        // background thread.
        ++made_;
    }
    done_.notify_all();
    return {200, std::move(json), {}};
}

void FieldDrawings::changed(std::int64_t fieldId)
{
    {
        std::lock_guard guard(lock_);
        ++generations_[fieldId];
        // Each change pushes the due time back. With a settle of 2 s, changes at 0 s and 1.5 s
        // give a single redraw at 3.5 s.
        due_[fieldId] = Clock::now() + settle_;
    }
    wake_.notify_all();
}

void FieldDrawings::drawRecent(int fields)
{
    QSqlDatabase db = db_.connection();
    // Fields are taken newest upload first, with ties broken by the higher id.
    QSqlQuery q = exec(db, QStringLiteral("SELECT id FROM fields ORDER BY uploaded DESC, id DESC LIMIT ?"), {fields});
    {
        std::lock_guard guard(lock_);
        // Newest first: the background takes the earliest due.
        auto at = Clock::now();
        while (q.next())
            due_.emplace(q.value(0).toLongLong(), at++);
    }
    wake_.notify_all();
}

void FieldDrawings::run()
{
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (due_.empty()) {
            // An empty queue wakes waitIdle, which waits on done_, before this thread sleeps until
            // changed or drawRecent adds work.
            done_.notify_all();
            wake_.wait(guard);
            continue;
        }
        // Linear scan for the earliest due time. After any wake the choice is made again, because
        // a newly added field may be due sooner.
        const auto next = std::min_element(due_.begin(), due_.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        if (next->second > Clock::now()) {
            // Sleeps until the earliest field is due, or until a notify adds an earlier one.
            wake_.wait_until(guard, next->second);
            continue;
        }
        const std::int64_t id = next->first;
        due_.erase(next);
        // drawing_ stays true while the lock is released, so waitIdle cannot return between taking
        // a field off due_ and finishing it.
        drawing_ = true;
        guard.unlock();
        try {
            // Goes through answer with "auto", so the drawing lands in the cache under the same
            // key a page's auto request will use.
            answer(id, std::string("auto"));
        } catch (const std::exception& e) {
            officeLog(QStringLiteral("drawing field %1: %2").arg(id).arg(QString::fromUtf8(e.what())));
        }
        guard.lock();
        drawing_ = false;
    }
}

void FieldDrawings::waitIdle()
{
    std::unique_lock guard(lock_);
    // Returns once nothing is queued and no background drawing is in progress.
    done_.wait(guard, [&] { return due_.empty() && !drawing_; });
}

std::uint64_t FieldDrawings::made() const
{
    std::lock_guard guard(lock_);
    return made_;
}

} // namespace kv::office
