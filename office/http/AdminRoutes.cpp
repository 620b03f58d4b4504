/*
 * Registers the account routes: the caller's own identity and sessions, and, for administrators,
 * the listing, adding, changing and removal of users and the enrolling of units. Each handler
 * first passes a gate from Access and returns at once if that gate has already answered. It then
 * reads the JSON body where one is needed and calls Accounts or unitKeys. Their failures map to
 * 400, 404 or 409. A change is logged with the admin's name and client address, and the answer is
 * JSON.
 */
#include "office/http/AdminRoutes.h"

#include "office/drawings/ApiValues.h"
#include "office/http/Access.h"
#include "office/http/OfficeLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kv::office {
namespace {

void send(httplib::Response& res, Json& j) { res.set_content(j.take(), "application/json; charset=utf-8"); }

// The answer {"ok":true} for a change that has nothing else to return.
void done(httplib::Response& res)
{
    Json j;
    j.beginObject().key("ok").value(true).endObject();
    send(res, j);
}

// The JSON object of a request's body; nothing (and 400 answered) else.
std::optional<QJsonObject> body(const httplib::Request& req, httplib::Response& res)
{
    // rfind at position 0 is a prefix test, so "application/json; charset=utf-8" is accepted as
    // well.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        refuse(res, 400, QStringLiteral("expected a JSON body (application/json)"));
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    // Valid JSON that is not an object, such as an array, is refused too.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        refuse(res, 400, QStringLiteral("the body is not a JSON object"));
        return std::nullopt;
    }
    return doc.object();
}

// "all" or a list of unit ids.
std::optional<UnitScope> unitsOf(const QJsonValue& v)
{
    UnitScope scope;
    // The string "all" returns a default UnitScope; a list clears all and collects the ids.
    if (v.isString() && v.toString() == u"all")
        return scope;
    if (!v.isArray())
        return std::nullopt;
    scope.all = false;
    for (const QJsonValue& id : v.toArray()) {
        // Each id must be a whole number: 3.0 passes as 3, while 2.5 or a string refuses the whole
        // list.
        if (!id.isDouble() || id.toDouble() != double(qint64(id.toDouble())))
            return std::nullopt;
        scope.units.insert(qint64(id.toDouble()));
    }
    return scope;
}

void writeUnits(Json& j, const UnitScope& units)
{
    if (units.all) {
        j.value("all");
        return;
    }
    j.beginArray();
    for (const std::int64_t id : units.units)
        j.value(qint64(id));
    j.endArray();
}

// The route patterns allow at most 18 digits, which stays below the int64 maximum, so stoll does
// not overflow.
std::int64_t idOf(const httplib::Request& req) { return std::stoll(req.matches[1]); }

// The suffix of log lines naming who made the change and from which address.
QString by(const Viewer& admin, const httplib::Request& req)
{
    return QStringLiteral("by \"%1\" from %2").arg(admin.name, clientAddress(req));
}

void me(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    Json j;
    j.beginObject();
    j.key("name").value(viewer->name);
    j.key("role").value(roleName(viewer->role));
    j.key("admin").value(viewer->isAdmin());
    j.key("may_change").value(viewer->mayChange());
    j.key("units");
    writeUnits(j, viewer->units);
    j.key("open_units").value(server.office().options.openUnits);
    j.endObject();
    send(res, j);
}

void sessions(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    Json j;
    j.beginArray();
    // Accounts decides which sessions this viewer may list; "current" marks the one this request
    // came with.
    for (const StoredSession& s : server.office().accounts.sessions(*viewer)) {
        j.beginObject();
        j.key("id").value(s.tokenHash);
        j.key("user").value(s.userName);
        j.key("created");
        writeTime(j, s.created);
        j.key("expires");
        writeTime(j, s.expires);
        j.key("address").value(s.address);
        j.key("agent").value(s.agent);
        j.key("current").value(s.tokenHash == viewer->session);
        j.endObject();
    }
    j.endArray();
    send(res, j);
}

void endSession(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    // The path carries the session's token hash. A session that Accounts does not end for this
    // viewer is answered as not found.
    if (!server.office().accounts.endSession(*viewer, QString::fromStdString(req.matches[1])))
        return refuse(res, 404, QStringLiteral("no such session"));
    officeLog(QStringLiteral("a session ended %1").arg(by(*viewer, req)));
    done(res);
}

void users(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto admin = routeAdmin(server, req, res);
    if (!admin)
        return;
    Json j;
    j.beginArray();
    for (const StoredUser& u : server.office().accounts.users()) {
        j.beginObject();
        j.key("id").value(qint64(u.id));
        j.key("name").value(u.name);
        j.key("role").value(u.role);
        j.key("units");
        writeUnits(j, u.units);
        j.key("created");
        writeTime(j, u.created);
        j.endObject();
    }
    j.endArray();
    send(res, j);
}

// A user changed as the body says; the reason answered when refused.
void changeUser(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto admin = routeAdmin(server, req, res);
    if (!admin)
        return;
    const auto b = body(req, res);
    if (!b)
        return;
    Accounts& accounts = server.office().accounts;
    const std::int64_t id = idOf(req);
    std::optional<Role> role;
    std::optional<UnitScope> units;
    // Role and units are parsed before any change is made, so a bad value refuses the request
    // before anything is written.
    if (b->contains(u"role") && !(role = roleNamed(b->value(u"role").toString())))
        return refuse(res, 400, QStringLiteral("role is admin, manager or viewer"));
    if (b->contains(u"units") && !(units = unitsOf(b->value(u"units"))))
        return refuse(res, 400, QStringLiteral("units is \"all\" or a list of unit ids"));
    try {
        // Each call runs before "&& found", so every requested change is attempted. A missing user
        // in any of them gives 404.
        bool found = true;
        if (b->contains(u"password"))
            found = accounts.resetPassword(id, b->value(u"password").toString()) && found;
        if (role)
            found = accounts.setRole(id, *role) && found;
        if (units)
            found = accounts.setUnits(id, *units) && found;
        if (!found)
            return refuse(res, 404, QStringLiteral("no such user"));
    } catch (const std::invalid_argument& e) {
        return refuse(res, 400, QString::fromUtf8(e.what()));
    } catch (const LastAdminError& e) {
        return refuse(res, 409, QString::fromUtf8(e.what()));
    }
    // The log lists the body's keys but not their values, so a password does not reach the log.
    officeLog(QStringLiteral("user %1 changed (%2) %3")
                  .arg(id)
                  .arg(QStringList(b->keys()).join(QStringLiteral(", ")), by(*admin, req)));
    done(res);
}

void addUser(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto admin = routeAdmin(server, req, res);
    if (!admin)
        return;
    const auto b = body(req, res);
    if (!b)
        return;
    // A missing role defaults to viewer, and missing units give the default UnitScope.
    const auto role = roleNamed(b->value(u"role").toString(QStringLiteral("viewer")));
    if (!role)
        return refuse(res, 400, QStringLiteral("role is admin, manager or viewer"));
    const auto units = b->contains(u"units") ? unitsOf(b->value(u"units")) : std::optional(UnitScope{});
    if (!units)
        return refuse(res, 400, QStringLiteral("units is \"all\" or a list of unit ids"));
    const QString name = b->value(u"name").toString();
    std::optional<std::int64_t> id;
    try {
        id = server.office().accounts.addUser(name, b->value(u"password").toString(), *role, *units);
    } catch (const std::invalid_argument& e) {
        return refuse(res, 400, QString::fromUtf8(e.what()));
    }
    // addUser gives no id when the name is taken.
    if (!id)
        return refuse(res, 409, QStringLiteral("a user of that name exists"));
    officeLog(QStringLiteral("user \"%1\" added as %2 %3").arg(name, roleName(*role), by(*admin, req)));
    res.status = 201;
    Json j;
    j.beginObject().key("id").value(qint64(*id)).endObject();
    send(res, j);
}

void removeUser(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto admin = routeAdmin(server, req, res);
    if (!admin)
        return;
    try {
        // A missing user gives 404; a LastAdminError from Accounts gives 409 with its message.
        if (!server.office().accounts.removeUser(idOf(req)))
            return refuse(res, 404, QStringLiteral("no such user"));
    } catch (const LastAdminError& e) {
        return refuse(res, 409, QString::fromUtf8(e.what()));
    }
    officeLog(QStringLiteral("user %1 removed %2").arg(idOf(req)).arg(by(*admin, req)));
    done(res);
}

void enrol(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto admin = routeAdmin(server, req, res);
    if (!admin)
        return;
    const auto b = body(req, res);
    if (!b)
        return;
    const QString val = b->value(u"val").toString();
    const QString num = b->value(u"num").toString();
    QByteArray key;
    try {
        // Invalid val or num comes back as invalid_argument and is answered 400.
        key = server.office().unitKeys.enrol(val, num);
    } catch (const std::invalid_argument& e) {
        return refuse(res, 400, QString::fromUtf8(e.what()));
    }
    officeLog(QStringLiteral("unit %1 %2 given a new key %3").arg(val, num, by(*admin, req)));
    Json j;
    j.beginObject();
    j.key("val").value(val);
    j.key("num").value(num);
    // The key goes into the answer; the log line names only the unit.
    j.key("key").value(QString::fromLatin1(key));
    j.endObject();
    send(res, j);
}

} // namespace

void addAdminRoutes(OfficeServer& server)
{
    httplib::Server& http = server.http();
    // route wraps a free handler as an httplib handler and captures server by reference, so server
    // must outlive the HTTP server.
    const auto route = [&server](void (*f)(OfficeServer&, const httplib::Request&, httplib::Response&)) {
        return [&server, f](const httplib::Request& req, httplib::Response& res) { f(server, req, res); };
    };
    http.Get("/api/me", route(me));
    http.Get("/api/sessions", route(sessions));
    // The session id is 64 lowercase hex digits; this capture is matches[1] in the handler.
    http.Delete(R"(/api/sessions/([0-9a-f]{64}))", route(endSession));
    http.Get("/api/users", route(users));
    http.Post("/api/users", route(addUser));
    // A user is changed by a POST to its id of up to 18 digits, with the changes in the body.
    http.Post(R"(/api/users/(\d{1,18}))", route(changeUser));
    http.Delete(R"(/api/users/(\d{1,18}))", route(removeUser));
    http.Post("/api/units/enrol", route(enrol));
}

} // namespace kv::office
