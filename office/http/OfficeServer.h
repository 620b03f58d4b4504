#pragma once
// The HTTP side of kvOffice on cpp-httplib: a pool of worker threads, bounded
// request bodies, and one place where every request is checked before its
// handler runs.
//
// Routes are added by the route files (UnitRoutes, ApiRoutes, WebRoutes;
// OfficeRoutes adds them all). A check added with addGate runs, in order, before any
// handler and before the body is read; the first one that answers ends the
// request there. That is where a session check for /api/ and the pages
// belongs; the units' three paths must stay open (the units send no
// credentials).
#include "office/auth/UnitList.h"
#include "office/drawings/FieldDrawings.h"
#include "office/drawings/FieldLocator.h"
#include "office/store/FieldQueries.h"
#include "office/store/OfficeStore.h"
#include "office/store/UnitQueries.h"

#include <httplib.h>

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::office {

struct OfficeOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8080;
    QString dataDir;
    QString dbUrl;                                          // empty: SQLite in dataDir
    QString unitsFile;                                      // empty: every unit
    std::uint64_t maxUpload = std::uint64_t(256) << 20;     // bytes of one uploaded file
    int threads = 16;                                       // workers answering requests
    int keepPositionsDays = 0;                              // older reports removed; 0: every report kept
    // The web page.
    QString tilesUrl;                                       // e.g. https://tile.example/{z}/{x}/{y}.png; empty: plain background
    QString leafletDir = QStringLiteral("/usr/share/javascript/leaflet");
    int sessionHours = 12;                                  // a login lasts this long
    // The farm's time zone: the units' dates are its local time, and the
    // reports' days are its days.
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QString addUser;                                        // --add-user: add this user and end
};

// What the handlers share.
struct Office {
    OfficeStore& store;
    FieldDrawings& drawings;
    UnitList units;
    OfficeOptions options;
    // What the API reads.
    UnitQueries unitQueries{store.database()};
    FieldQueries fieldQueries{store.database()};
    FieldLocator fieldLocator{store.database()};
    // The time the live view counts ages on (ms since 1970 UTC): tests move it.
    std::function<std::int64_t()> now = nowMs;
};

// Bodies of everything but a file upload: a position report is well under
// a kilobyte.
constexpr std::uint64_t kSmallBodyLimit = 64 * 1024; // bytes

class OfficeServer {
public:
    // Answers the request itself (status, body) and returns true to end it;
    // false lets it go on.
    using Gate = std::function<bool(const httplib::Request&, httplib::Response&)>;

    explicit OfficeServer(Office& office);
    ~OfficeServer();

    httplib::Server& http();
    Office& office() { return office_; }
    void addGate(Gate gate) { gates_.push_back(std::move(gate)); }

    // Binds host:port (port 0: any free port). False when it cannot.
    bool bind(const std::string& host, int port);
    int port() const { return port_; }
    // Serves until stop().
    bool run();
    void stop();

private:
    class Http;
    Office& office_;
    std::unique_ptr<Http> http_;
    std::vector<Gate> gates_;
    int port_ = 0;
};

// A short plain-text answer with a reason; the connection is closed after
// it, since a refused body may be left unread.
void refuse(httplib::Response& res, int status, const QString& reason);

} // namespace kv::office
