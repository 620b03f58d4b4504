#include "office/drawings/FieldDrawings.h"

#include "office/drawings/ApiValues.h"
#include "office/drawings/Simplify.h"

#include <QDebug>

#include <algorithm>

namespace kv::office {
namespace {

// The finest drawing the page asks for, metres.
constexpr double kMinTolerance = 0.05;
// The drawings kept, bytes: a page-sized drawing of a field of a million
// points is a few megabytes.
constexpr std::size_t kKeptBytes = std::size_t(64) << 20;

void ring(Json& j, const std::vector<LonLat>& points, const std::vector<std::size_t>& kept)
{
    j.beginArray(); // one outer ring, closed as GeoJSON wants it
    for (const std::size_t i : kept)
        j.pair(points[i].lon, points[i].lat);
    if (!kept.empty())
        j.pair(points[kept.front()].lon, points[kept.front()].lat);
    j.endArray();
}

// The field's head: what it is, whose, and its worked area.
void writeProperties(Json& j, const FieldInfo& f)
{
    j.key("properties").beginObject();
    j.key("id").value(qint64(f.head.id));
    writeFieldHead(j, f.head);
    j.key("unit");
    writeUnitRef(j, f.unitId, f.val, f.num, f.unitDisplayName);
    if (f.workedM2) {
        j.key("worked").beginObject();
        writeArea(j, *f.workedM2);
        j.endObject();
    }
    j.endObject();
}

void writeShape(Json& j, const FieldShape& shape, const std::vector<std::size_t>& idx)
{
    j.beginObject();
    j.key("type").value("Feature");
    j.key("properties").beginObject();
    j.key("kind").value(shape.kind);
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
std::string draw(const FieldInfo& field, const std::vector<FieldShape>& shapes, std::optional<double> tolerance,
                 bool withSummary)
{
    Json j;
    j.beginObject();
    j.key("type").value("FeatureCollection");
    writeProperties(j, field);

    // auto: from the extent of the whole field.
    if (!tolerance) {
        std::vector<const std::vector<LonLat>*> lines;
        for (const FieldShape& shape : shapes)
            lines.push_back(&shape.points);
        tolerance = std::max(kMinTolerance, extentMetres(lines) / 2000);
    }

    std::size_t pointsIn = 0, pointsOut = 0;
    j.key("features").beginArray();
    for (const FieldShape& shape : shapes) {
        const std::vector<std::size_t> idx =
            simplifiedIndexes(shape.points, *tolerance, shape.kind == u"track" ? &shape.speeds : nullptr);
        pointsIn += shape.points.size();
        pointsOut += idx.size();
        writeShape(j, shape, idx);
    }
    j.endArray();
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

FieldDrawings::FieldDrawings(Database& db, std::chrono::milliseconds settle, ErrorReport onError)
    : fields_(db)
    , settle_(settle)
    , onError_(std::move(onError))
    , cache_(kKeptBytes)
    , thread_([this] { run(); })
{
}

FieldDrawings::~FieldDrawings()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::uint64_t FieldDrawings::generation(std::int64_t fieldId)
{
    std::lock_guard guard(lock_);
    const auto it = generations_.find(fieldId);
    return it == generations_.end() ? 0 : it->second;
}

FieldAnswer FieldDrawings::answer(std::int64_t id, const std::optional<std::string>& tolerance)
{
    // Read before the field: a record stored while this drawing is made
    // moves the generation on, so the drawing is kept under a key no later
    // request asks for.
    const std::uint64_t gen = generation(id);
    const std::optional<FieldInfo> field = fields_.field(id);
    if (!field)
        return {404, {}, QStringLiteral("no such field")};
    if (!tolerance)
        return {200, draw(*field, fields_.shapes(id), 0.0, false), {}};

    std::optional<double> metres; // nullopt: auto
    if (*tolerance != "auto") {
        bool ok = false;
        const double t = QString::fromStdString(*tolerance).toDouble(&ok);
        if (!ok || !(t >= 0) || t > 1e6)
            return {400, {}, QStringLiteral("tolerance is \"auto\" or metres from 0 to 1000000")};
        metres = t;
    }
    // Another server on the same database stores records this one does not
    // hear of: the upload time keeps their drawings apart.
    const std::string key = std::to_string(id) + '/' + std::to_string(gen) + '/' + std::to_string(field->head.uploaded)
        + '/' + *tolerance;
    {
        std::unique_lock guard(lock_);
        done_.wait(guard, [&] { return !making_.count(key); });
        if (auto kept = cache_.find(key))
            return {200, std::move(*kept), {}};
        making_.insert(key);
    }
    std::string json;
    try {
        json = draw(*field, fields_.shapes(id), metres, true);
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
        due_[fieldId] = Clock::now() + settle_;
    }
    wake_.notify_all();
}

void FieldDrawings::drawRecent(int fields)
{
    const std::vector<std::int64_t> recent = fields_.recentlyUploaded(fields);
    {
        std::lock_guard guard(lock_);
        // Newest first: the background takes the earliest due.
        auto at = Clock::now();
        for (const std::int64_t id : recent)
            due_.emplace(id, at++);
    }
    wake_.notify_all();
}

void FieldDrawings::run()
{
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (due_.empty()) {
            done_.notify_all();
            wake_.wait(guard);
            continue;
        }
        const auto next = std::min_element(due_.begin(), due_.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        if (next->second > Clock::now()) {
            wake_.wait_until(guard, next->second);
            continue;
        }
        const std::int64_t id = next->first;
        due_.erase(next);
        drawing_ = true;
        guard.unlock();
        try {
            answer(id, std::string("auto"));
        } catch (const std::exception& e) {
            const QString why = QStringLiteral("drawing field %1: %2").arg(id).arg(QString::fromUtf8(e.what()));
            if (onError_)
                onError_(why);
            else
                qWarning().noquote() << why;
        }
        guard.lock();
        drawing_ = false;
    }
}

void FieldDrawings::waitIdle()
{
    std::unique_lock guard(lock_);
    done_.wait(guard, [&] { return due_.empty() && !drawing_; });
}

std::uint64_t FieldDrawings::made() const
{
    std::lock_guard guard(lock_);
    return made_;
}

} // namespace kv::office
