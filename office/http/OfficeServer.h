#pragma once
// The HTTP side of kvOffice: connections wait in one event loop that reads
// each request whole within its limits (ConnectionLoop), a pool of workers
// answers them through cpp-httplib's routing, and one place checks every
// request before its handler runs.
//
// Routes are added by the route files (UnitRoutes, ApiRoutes, WebRoutes;
// OfficeRoutes adds them all). A check added with addGate runs, in order, before any
// handler and before the body is read; the first one that answers ends the
// request there. That is where a session check for /api/ and the pages
// belongs; the units' three paths are checked by their own routes (the
// unit's key, UnitKeys).
#include "office/auth/Accounts.h"
#include "office/auth/UnitKeys.h"
#include "office/auth/UnitList.h"
#include "office/http/ConnectionLoop.h"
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

class TlsContext;

struct OfficeOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8080;
    QString dataDir;
    QString dbUrl;                                          // empty: SQLite in dataDir
    QString unitsFile;                                      // empty: every unit
    bool openUnits = false;                                 // units without a key are taken (those that have none)
    std::uint64_t maxUpload = std::uint64_t(256) << 20;     // bytes of one uploaded file
    int threads = 16;                                       // workers answering requests
    int keepPositionsDays = 0;                              // older reports removed; 0: every report kept
    // What one request may be; see FrontOptions.
    std::size_t maxHeaderBytes = 32 * 1024;                 // request line and header lines
    std::size_t maxHeaders = 64;                            // header lines
    int requestTimeout = 30;                                // seconds for a request's head and small body
    std::uint64_t minUploadRate = 16 * 1024;                // bytes a second an upload may average, at the least
    int maxConnections = 4096;
    int maxUploads = 8;                                     // uploads on their way in at once
    QString tlsCert, tlsKey;                                // both: the server speaks TLS only
    // What the units may send.
    std::size_t maxPoints = 4'000'000;                      // points of one uploaded document
    std::uint64_t uploadQuota = std::uint64_t(1) << 30;     // bytes a unit uploads a day
    int maxNewUnits = 100;                                  // units seen for the first time in 24 hours
    // The web page.
    QString tilesUrl;                                       // e.g. https://tile.example/{z}/{x}/{y}.png; empty: plain background
    QString leafletDir = QStringLiteral("/usr/share/javascript/leaflet");
    int sessionHours = 12;                                  // a login lasts this long
    // The farm's time zone: the units' dates are its local time, and the
    // reports' days are its days.
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QString addUser;                                        // --add-user: add this user and end
    QString addUserRole;                                    // --role of --add-user; empty: admin, or as it was
    QString addUnitVal, addUnitNum;                         // --add-unit: give this unit a key, print it and end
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
    // Who may send (the units' keys) and who may see what (users, sessions).
    UnitKeys unitKeys{store.database(), options.openUnits};
    Accounts accounts{store.database()};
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

    // Binds host:port (port 0: any free port) for this server alone. False
    // with the reason when it cannot (a port in use is one).
    bool bind(const std::string& host, int port, std::string& error);
    bool bind(const std::string& host, int port)
    {
        std::string error;
        return bind(host, port, error);
    }
    int port() const { return port_; }
    // Serves until stop().
    bool run();
    void stop();

    // The largest body a path takes.
    std::uint64_t bodyLimit(const std::string& path) const;

private:
    class Http;
    Office& office_;
    std::unique_ptr<Http> http_;
    std::unique_ptr<TlsContext> tls_;
    std::unique_ptr<ConnectionLoop> loop_;
    std::vector<Gate> gates_;
    int port_ = 0;
};

// A short plain-text answer with a reason; the connection is closed after
// it, since a refused body may be left unread.
void refuse(httplib::Response& res, int status, const QString& reason);

} // namespace kv::office
