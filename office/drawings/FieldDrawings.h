#pragma once
// A field as the web page draws it: GeoJSON of its strips, boundaries and
// track, thinned to a tolerance.
//
// Reading and thinning a field of a million points takes the better part of
// a second, which the manager opening it should not wait for. So the
// drawings made are kept (DrawingCache); a field's drawing for the whole-field
// view is made in the background once its upload has settled (the calendar
// sends the track, the strips and each boundary one after the other) and for
// the fields uploaded last when the server starts; and two requests for the
// same drawing make it once.
#include "office/drawings/DrawingCache.h"
#include "office/store/FieldQueries.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace kv::office {

struct FieldAnswer {
    int status = 200; // 200, or 400 / 404 with the reason
    std::string json;
    QString reason;
};

class FieldDrawings {
public:
    // A drawing made in the background failed: why, for the log.
    using ErrorReport = std::function<void(const QString&)>;

    // settle: how long a field's records must have been quiet before its
    // drawing is made in the background.
    explicit FieldDrawings(Database& db, std::chrono::milliseconds settle = std::chrono::seconds(1), ErrorReport onError = {});
    ~FieldDrawings(); // ends the background drawing
    FieldDrawings(const FieldDrawings&) = delete;
    FieldDrawings& operator=(const FieldDrawings&) = delete;

    // The field as GeoJSON. tolerance: none, every point (not kept); "auto",
    // for the field shown whole on a screen; or metres.
    FieldAnswer answer(std::int64_t fieldId, const std::optional<std::string>& tolerance);

    // A record of the field was stored: the drawings made before are not
    // used again, and the whole-field one is made anew once it settles.
    void changed(std::int64_t fieldId);
    // The fields uploaded last, newest first, drawn in the background.
    void drawRecent(int fields);

    // Waits until nothing is left to draw in the background (tests and the
    // benchmark).
    void waitIdle();
    // Drawings made so far, not found kept.
    std::uint64_t made() const;

private:
    using Clock = std::chrono::steady_clock;
    std::uint64_t generation(std::int64_t fieldId);
    void run();

    FieldQueries fields_;
    const std::chrono::milliseconds settle_;
    ErrorReport onError_;
    DrawingCache cache_;

    mutable std::mutex lock_;
    std::condition_variable wake_;                 // background work, or the end
    std::condition_variable done_;                 // a drawing made, or the background idle
    std::map<std::int64_t, std::uint64_t> generations_; // field → records stored since the start
    std::map<std::int64_t, Clock::time_point> due_;     // field → when to draw it in the background
    std::set<std::string> making_;                 // keys being made now
    bool drawing_ = false;                         // the background is making one
    bool stopping_ = false;
    std::uint64_t made_ = 0;
    std::thread thread_;
};

} // namespace kv::office
