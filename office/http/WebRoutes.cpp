#include "office/http/WebRoutes.h"

#include "office/auth/Accounts.h"
#include "office/auth/LoginLimiter.h"
#include "office/drawings/Json.h"
#include "office/http/Access.h"
#include "office/http/Answer.h"
#include "office/http/OfficeLog.h"
#include "office/web/StaticFiles.h"
#include "office/web/WebFiles.h"

#include "common/wire/UnitPaths.h"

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
    Web(Office& office, std::string policy, const QString& leafletDir)
        : accounts(office.accounts)
        , limiter(office.store.database(), nowMs)
        , policy(std::move(policy))
        , files(leafletDir)
    {
    }
    Accounts& accounts;
    LoginLimiter limiter;
    std::string policy;
    StaticFiles files;
};

// cacheControl: nullptr for a file's own (a versioned name never changes
// its content; the others may change with a new build, so the browser asks
// again each time).
void sendStatic(const StaticFile& file, const httplib::Request& req, httplib::Response& res, const char* cacheControl = nullptr)
{
    res.set_header("Vary", "Accept-Encoding");
    res.set_header("Cache-Control", cacheControl ? cacheControl : file.versioned ? "public, max-age=31536000, immutable" : "no-cache");
    if (!file.brotli.isEmpty() && acceptsEncoding(req, "br")) {
        res.set_header("Content-Encoding", "br");
        return sendBytes(res, file.brotli, file.type);
    }
    if (!file.gzip.isEmpty() && acceptsEncoding(req, "gzip")) {
        res.set_header("Content-Encoding", "gzip");
        return sendBytes(res, file.gzip, file.type);
    }
    sendBytes(res, file.plain, file.type);
}

QString htmlEscape(const QString& text) { return text.toHtmlEscaped(); }

// The login page, with a message when there is one.
void loginPage(const Web& web, httplib::Response& res, int status, const QString& message, const QString& next)
{
    QByteArray page = web.files.page(QStringLiteral("login.html"));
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

// Over the server's own TLS, or behind a proxy that holds it.
bool behindTls(const httplib::Request& req) { return req.ssl || req.get_header_value("X-Forwarded-Proto") == "https"; }

std::string cookie(const QString& value, std::int64_t maxAgeSeconds, bool secure, const char* name = kSessionCookieName,
                   const char* path = "/")
{
    return std::string(name) + "=" + value.toStdString() + "; Path=" + path + "; Max-Age=" + std::to_string(maxAgeSeconds)
        + "; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

void redirect(httplib::Response& res, const QString& to)
{
    res.status = 303;
    res.set_header("Location", to.toStdString());
}

// The name and password come only from a form's body: never from the
// address, which lands in logs, histories and the Referer of the next page.
void login(Web& web, const OfficeOptions& options, const httplib::Request& req, httplib::Response& res)
{
    if (req.target.find('?') != std::string::npos)
        return refuse(res, 400, QStringLiteral("the login goes in the body of a form, not in the address"));
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return refuse(res, 400, QStringLiteral("the login is a form (application/x-www-form-urlencoded)"));
    const QString name = QString::fromStdString(req.get_param_value("name"));
    const QString password = QString::fromStdString(req.get_param_value("password"));
    const QString next = localTarget(req.get_param_value("next"));
    const QString address = clientAddress(req);
    // A browser that logged in as this name before is counted on its own.
    const QString device = cookieValue(req.get_header_value("Cookie"), kDeviceCookieName);
    const bool trusted = !name.isEmpty() && web.accounts.deviceUser(device) == name;
    const LoginLimiter::Attempt attempt = web.limiter.begin(address, name, trusted ? Accounts::tokenHash(device) : QString());
    if (attempt.waitMs > 0) {
        officeLog(QStringLiteral("login refused for \"%1\" from %2: too many attempts").arg(name, address));
        const std::int64_t seconds = (attempt.waitMs + 999) / 1000;
        res.set_header("Retry-After", std::to_string(seconds));
        const QString wait = seconds < 120 ? QStringLiteral("%1 с").arg(seconds) : QStringLiteral("%1 мин").arg((seconds + 59) / 60);
        return loginPage(web, res, 429, QStringLiteral("Слишком много попыток входа. Повторите через %1.").arg(wait), next);
    }
    const auto user = name.isEmpty() ? std::nullopt : web.accounts.check(name, password);
    if (!user) {
        web.limiter.failed(attempt);
        officeLog(QStringLiteral("login failed for \"%1\" from %2").arg(name, address));
        return loginPage(web, res, 401, QStringLiteral("Неверное имя или пароль."), next);
    }
    web.limiter.succeeded(attempt);
    const std::int64_t lifetime = std::int64_t(options.sessionHours) * 3600 * 1000;
    const Session session =
        web.accounts.open(*user, lifetime, address, QString::fromStdString(req.get_header_value("User-Agent")));
    officeLog(QStringLiteral("login of \"%1\" from %2").arg(name, address));
    res.set_header("Set-Cookie", cookie(session.token, lifetime / 1000, behindTls(req)));
    if (!trusted)
        res.set_header("Set-Cookie", cookie(web.accounts.trustDevice(*user), Accounts::kDeviceLifetimeMs / 1000, behindTls(req),
                                            kDeviceCookieName, "/login"));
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

} // namespace

bool isUnitPath(const std::string& path)
{
    return path == wire::kAddFilePath || path == wire::kAddWorkPath || path == wire::kAddRtkPath;
}

bool isOpenPath(const std::string& path)
{
    // The login page's style, under its plain or its versioned name.
    static const QRegularExpression loginStyle(QStringLiteral("^/static/office(\\.[0-9a-f]+)?\\.css$"));
    return isUnitPath(path) || path == "/login" || loginStyle.match(QString::fromStdString(path)).hasMatch();
}

void addWebRoutes(OfficeServer& server)
{
    const OfficeOptions& options = server.office().options;
    auto web = std::make_shared<Web>(server.office(), securityPolicy(options.tilesUrl), options.leafletDir);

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

    // A change (login and logout included) comes only from a page of this
    // server: a page of another site cannot make the manager's browser
    // change anything here. The units' paths have their own check.
    server.addGate([](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "GET" || req.method == "HEAD" || isUnitPath(req.path) || fromOwnOrigin(req))
            return false;
        officeLog(QStringLiteral("refused %1 %2 from %3: Origin \"%4\" is not this server's")
                      .arg(QString::fromStdString(req.method), QString::fromStdString(req.path), clientAddress(req),
                           QString::fromStdString(req.get_header_value("Origin")).left(100)));
        refuse(res, 403, QStringLiteral("a change is taken only from this server's own pages"));
        return true;
    });

    server.addGate([web](const httplib::Request& req, httplib::Response& res) {
        if (isOpenPath(req.path))
            return false;
        if (web->accounts.viewer(sessionCookie(req.get_header_value("Cookie"))))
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
    http.Get("/login", [web](const httplib::Request& req, httplib::Response& res) {
        loginPage(*web, res, 200, QString(), localTarget(req.get_param_value("next")));
    });
    http.Post("/login", [web, &options](const httplib::Request& req, httplib::Response& res) { login(*web, options, req, res); });
    http.Post("/logout", [web](const httplib::Request& req, httplib::Response& res) { logout(*web, req, res); });
    http.Get("/api/config", [&options](const httplib::Request&, httplib::Response& res) { config(options, res); });

    const auto page = [web](const char* name) {
        // The page as its files are named now, compressed once.
        auto file = std::make_shared<StaticFile>();
        file->plain = web->files.page(QString::fromLatin1(name));
        file->gzip = gzipOf(file->plain);
        file->brotli = brotliOf(file->plain);
        file->type = "text/html; charset=utf-8";
        return [file](const httplib::Request& req, httplib::Response& res) {
            sendStatic(*file, req, res, "no-store");
        };
    };
    http.Get("/", page("units.html"));
    http.Get("/unit", page("unit.html"));
    http.Get("/field", page("field.html"));
    http.Get("/live", page("live.html"));
    http.Get("/admin", page("admin.html"));
    http.Get("/route", page("route.html"));
    http.Get("/report", page("report.html"));
    // Only the files made at the start, by their exact names: nothing here
    // reads a path the request names.
    http.Get(R"(/static/(.+))", [web](const httplib::Request& req, httplib::Response& res) {
        const StaticFile* file = web->files.find(req.matches[1]);
        if (!file)
            return refuse(res, 404, QStringLiteral("no such file"));
        sendStatic(*file, req, res);
    });
}

} // namespace kv::office
