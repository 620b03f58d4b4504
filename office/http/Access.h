#pragma once
// Who asks, for the routes: the user of the request's session with what
// they may do and see. Every route that answers with data of units calls
// routeViewer and filters by the viewer's units (Viewer::sees for one unit,
// UnitScope with scopeCondition in a query of the store):
//
//     const auto viewer = routeViewer(server, req, res);
//     if (!viewer)
//         return;                       // 401 answered
//     if (!viewer->sees(unitId))
//         return refuse(res, 404, ...); // as if it were not there
//
// and routeChanger / routeAdmin for a change. Changes come only from the
// server's own pages: a gate refuses any other method than GET and HEAD
// whose Origin is not this server's (fromOwnOrigin).
#include "office/http/OfficeServer.h"

#include <optional>

namespace kv::office {

// The viewer of the request's session; nothing without a live one.
std::optional<Viewer> viewerOf(Office& office, const httplib::Request& req);

// The viewer for a route; without one, 401 is answered and nothing given.
std::optional<Viewer> routeViewer(OfficeServer& server, const httplib::Request& req, httplib::Response& res);
// The same for a change: a viewer (role) that only reads gets 403.
std::optional<Viewer> routeChanger(OfficeServer& server, const httplib::Request& req, httplib::Response& res);
// The same for what only an admin does: others get 403.
std::optional<Viewer> routeAdmin(OfficeServer& server, const httplib::Request& req, httplib::Response& res);

// Whether the request's Origin is this server's own (http or https, the
// host the browser asked for).
bool fromOwnOrigin(const httplib::Request& req);

// The client's address; behind a reverse proxy on this machine, the one the
// proxy saw (the last address it added).
QString clientAddress(const httplib::Request& req);

} // namespace kv::office
