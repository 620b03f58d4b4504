/*
 * Gates HTTP routes by session. viewerOf finds the user behind the session cookie, routeViewer
 * answers 401 without one, and routeChanger and routeAdmin build on it by answering 403 when the
 * user lacks the right. fromOwnOrigin and clientAddress read request headers for the origin check
 * and for log lines.
 */
#include "office/http/Access.h"

namespace kv::office {

std::optional<Viewer> viewerOf(Office& office, const httplib::Request& req)
{
    return office.accounts.viewer(sessionCookie(req.get_header_value("Cookie")));
}

std::optional<Viewer> routeViewer(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    auto viewer = viewerOf(server.office(), req);
    if (!viewer)
        refuse(res, 401, QStringLiteral("log in first"));
    return viewer;
}

std::optional<Viewer> routeChanger(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    auto viewer = routeViewer(server, req, res);
    // When routeViewer has already answered 401, the viewer is empty and nothing more is written.
    if (viewer && !viewer->mayChange()) {
        refuse(res, 403, QStringLiteral("this user only reads"));
        return std::nullopt;
    }
    return viewer;
}

std::optional<Viewer> routeAdmin(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    auto viewer = routeViewer(server, req, res);
    if (viewer && !viewer->isAdmin()) {
        refuse(res, 403, QStringLiteral("only an administrator does this"));
        return std::nullopt;
    }
    return viewer;
}

bool fromOwnOrigin(const httplib::Request& req)
{
    const std::string origin = req.get_header_value("Origin");
    const std::string host = req.get_header_value("Host");
    if (origin.empty() || host.empty())
        return false;
    return origin == "http://" + host || origin == "https://" + host;
}

QString clientAddress(const httplib::Request& req)
{
    const QString peer = QString::fromStdString(req.remote_addr);
    // The forwarded header is read only when the peer is a loopback address (127.x or ::1);
    // otherwise the peer address is used.
    const bool loopback = peer.startsWith(QStringLiteral("127.")) || peer == u"::1";
    if (loopback && req.has_header("X-Forwarded-For")) {
        const QString chain = QString::fromStdString(req.get_header_value("X-Forwarded-For"));
        // The last entry is the one the local proxy appended: "a, b" gives b. An empty last entry
        // falls back to the peer.
        const QString last = chain.section(u',', -1).trimmed();
        if (!last.isEmpty())
            return last;
    }
    return peer;
}

} // namespace kv::office
