#include "office/http/WebRoutes.h"

#include "office/auth/Accounts.h"
#include "office/auth/LoginLimiter.h"
#include "office/drawings/Json.h"
#include "office/http/OfficeLog.h"
#include "office/web/WebFiles.h"

#include "common/wire/UnitPaths.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace kv::office {
namespace {

// Pages that are not scripts come from here; a script or a style from
// another origin, or written inline, is refused by the browser.
std::string securityPolicy(const QString& tilesUrl)
{
    std::string images = "'self' data:";
    if (!tilesUrl.isEmpty()) {
        const QUrl url(QString(tilesUrl).replace(QRegularExpression(QStringLiteral("\\{[a-z]\\}")), QStringLiteral("0")));
        if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
            images += " " + url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                .toString()
                                .toStdString();
    }
    return "default-src 'none'; script-src 'self'; style-src 'self'; img-src " + images
        + "; connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";
}

struct Web {
    Web(Database& db, std::string policy)
        : accounts(db)
        , limiter(nowMs)
        , policy(std::move(policy))
    {
    }
    Accounts accounts;
    LoginLimiter limiter;
    std::string policy;
};

QString htmlEscape(const QString& text) { return text.toHtmlEscaped(); }

// The login page, with a message when there is one.
void loginPage(httplib::Response& res, int status, const QString& message, const QString& next)
{
    QByteArray page = webFile(QStringLiteral("login.html"));
    page.replace("<!--message-->", message.isEmpty() ? QByteArray() : ("<p class=\"error\" id=\"message\">" + htmlEscape(message).toUtf8() + "</p>"));
    page.replace("{{next}}", htmlEscape(next).toUtf8());
    res.status = status;
    res.set_content(page.toStdString(), "text/html; charset=utf-8");
}

// Only a path of this server is a place to go back to after the login.
QString localTarget(const std::string& next)
{
    const QString n = QString::fromStdString(next);
    if (!n.startsWith(u'/') || n.startsWith(QStringLiteral("//")) || n.contains(u'\\') || n.startsWith(QStringLiteral("/login")))
        return QStringLiteral("/");
    for (const QChar c : n)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("/");
    return n;
}

// The client's address; behind a reverse proxy on this machine, the one the
// proxy saw (the last address it added).
QString clientAddress(const httplib::Request& req)
{
    const QString peer = QString::fromStdString(req.remote_addr);
    const bool loopback = peer.startsWith(QStringLiteral("127.")) || peer == u"::1";
    if (loopback && req.has_header("X-Forwarded-For")) {
        const QString chain = QString::fromStdString(req.get_header_value("X-Forwarded-For"));
        const QString last = chain.section(u',', -1).trimmed();
        if (!last.isEmpty())
            return last;
    }
    return peer;
}

bool behindTls(const httplib::Request& req) { return req.get_header_value("X-Forwarded-Proto") == "https"; }

std::string cookie(const QString& value, std::int64_t maxAgeSeconds, bool secure)
{
    return std::string(kSessionCookieName) + "=" + value.toStdString() + "; Path=/; Max-Age=" + std::to_string(maxAgeSeconds)
        + "; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

void redirect(httplib::Response& res, const QString& to)
{
    res.status = 303;
    res.set_header("Location", to.toStdString());
}

void login(Web& web, const OfficeOptions& options, const httplib::Request& req, httplib::Response& res)
{
    const QString name = QString::fromStdString(req.get_param_value("name"));
    const QString password = QString::fromStdString(req.get_param_value("password"));
    const QString next = localTarget(req.get_param_value("next"));
    const QString address = clientAddress(req);
    if (const std::int64_t wait = web.limiter.waitBefore(address, name)) {
        officeLog(QStringLiteral("login refused for \"%1\" from %2: too many attempts").arg(name, address));
        res.set_header("Retry-After", std::to_string((wait + 999) / 1000));
        return loginPage(res, 429, QStringLiteral("Слишком много попыток входа. Повторите через %1 мин.").arg((wait + 59999) / 60000), next);
    }
    const auto user = name.isEmpty() ? std::nullopt : web.accounts.check(name, password);
    if (!user) {
        web.limiter.failed(address, name);
        officeLog(QStringLiteral("login failed for \"%1\" from %2").arg(name, address));
        return loginPage(res, 401, QStringLiteral("Неверное имя или пароль."), next);
    }
    web.limiter.succeeded(name);
    const std::int64_t lifetime = std::int64_t(options.sessionHours) * 3600 * 1000;
    const Session session = web.accounts.open(*user, lifetime);
    officeLog(QStringLiteral("login of \"%1\" from %2").arg(name, address));
    res.set_header("Set-Cookie", cookie(session.token, lifetime / 1000, behindTls(req)));
    redirect(res, next);
}

void logout(Web& web, const httplib::Request& req, httplib::Response& res)
{
    const QString token = sessionCookie(req.get_header_value("Cookie"));
    if (!token.isEmpty())
        web.accounts.close(token);
    res.set_header("Set-Cookie", cookie(QString(), 0, behindTls(req)));
    redirect(res, QStringLiteral("/login"));
}

void config(const OfficeOptions& options, httplib::Response& res)
{
    Json j;
    j.beginObject();
    j.key("tiles");
    options.tilesUrl.isEmpty() ? j.null() : j.value(options.tilesUrl);
    j.endObject();
    res.set_content(j.take(), "application/json; charset=utf-8");
}

// Leaflet's own files, by a name of the package's folder and nothing else.
void leaflet(const OfficeOptions& options, const httplib::Request& req, httplib::Response& res)
{
    const QString name = QString::fromStdString(req.matches[1]);
    QFile f(options.leafletDir + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly))
        return refuse(res, 404, QStringLiteral("no such file"));
    res.set_header("Cache-Control", "max-age=86400");
    res.set_content(f.readAll().toStdString(), mimeOf(name));
}

} // namespace

bool isOpenPath(const std::string& path)
{
    return path == wire::kAddFilePath || path == wire::kAddWorkPath || path == wire::kAddRtkPath || path == "/login"
        || path == "/static/office.css";
}

void addWebRoutes(OfficeServer& server)
{
    const OfficeOptions& options = server.office().options;
    auto web = std::make_shared<Web>(server.office().store.database(), securityPolicy(options.tilesUrl));

    // Every answer, pages or not, carries the policy and forbids framing
    // and type guessing.
    server.http().set_post_routing_handler([web](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Security-Policy", web->policy);
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("X-Frame-Options", "DENY");
        res.set_header("Referrer-Policy", "same-origin");
        if (!res.has_header("Cache-Control"))
            res.set_header("Cache-Control", "no-store");
    });

    server.addGate([web](const httplib::Request& req, httplib::Response& res) {
        if (isOpenPath(req.path))
            return false;
        if (web->accounts.userOf(sessionCookie(req.get_header_value("Cookie"))))
            return false;
        if (req.path.rfind("/api/", 0) == 0) {
            refuse(res, 401, QStringLiteral("log in first"));
            return true;
        }
        const std::string target = req.target.empty() ? req.path : req.target;
        redirect(res, QStringLiteral("/login?next=") + QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(target))));
        return true;
    });

    httplib::Server& http = server.http();
    http.Get("/login", [](const httplib::Request& req, httplib::Response& res) {
        loginPage(res, 200, QString(), localTarget(req.get_param_value("next")));
    });
    http.Post("/login", [web, &options](const httplib::Request& req, httplib::Response& res) { login(*web, options, req, res); });
    http.Post("/logout", [web](const httplib::Request& req, httplib::Response& res) { logout(*web, req, res); });
    http.Get("/api/config", [&options](const httplib::Request&, httplib::Response& res) { config(options, res); });

    const auto page = [](const char* name) {
        return [name](const httplib::Request&, httplib::Response& res) {
            res.set_content(webFile(QString::fromLatin1(name)).toStdString(), "text/html; charset=utf-8");
        };
    };
    http.Get("/", page("units.html"));
    http.Get("/unit", page("unit.html"));
    http.Get("/field", page("field.html"));
    http.Get("/live", page("live.html"));
    http.Get(R"(/static/([a-z]+\.(?:js|css)))", [](const httplib::Request& req, httplib::Response& res) {
        const QString name = QString::fromStdString(req.matches[1]);
        const QByteArray body = webFile(name);
        if (body.isEmpty())
            return refuse(res, 404, QStringLiteral("no such file"));
        res.set_content(body.toStdString(), mimeOf(name));
    });
    http.Get(R"(/static/leaflet/((?:images/)?[A-Za-z0-9_-]+(?:\.[A-Za-z0-9]+)+))",
             [&options](const httplib::Request& req, httplib::Response& res) { leaflet(options, req, res); });
}

} // namespace kv::office
