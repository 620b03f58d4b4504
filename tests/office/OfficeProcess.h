#pragma once
// A real kvOffice from the build on a free loopback port, and the pieces the
// office tests share: a throwaway PostgreSQL cluster, a plain HTTP client
// that sends bytes exactly as given, and reading the API's JSON.
#include <QByteArray>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <optional>

namespace kv::test {

// The office's pages and API need a login: every test server gets this user,
// and the plain client below sends its session with every request.
inline constexpr const char* kOfficeUser = "kv-test";
inline constexpr const char* kOfficePassword = "kv-test-password";
inline std::map<int, QByteArray>& sessionCookies()
{
    static std::map<int, QByteArray> cookies; // port -> "name=value"
    return cookies;
}

class OfficeProcess {
public:
    // extra: further options (--db, --units, --max-upload).
    OfficeProcess(const QString& dataDir, const QStringList& extra = {}) { start(dataDir, extra); }
    ~OfficeProcess() { stop(); }

    void start(const QString& dataDir, const QStringList& extra = {})
    {
        log_.clear();
        addUser(dataDir, extra);
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(QStringLiteral(KV_BIN_DIR "/kvOffice"),
                    QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"), dataDir} + extra);
        static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        port_ = 0;
        // Waits for the server's own word that it listens, or for its end.
        while (port_ == 0 && proc_.waitForReadyRead(20000)) {
            log_ += proc_.readAll();
            const auto m = listening.match(QString::fromUtf8(log_));
            if (m.hasMatch())
                port_ = m.captured(1).toInt();
        }
        if (port_)
            logIn();
    }
    void stop()
    {
        if (proc_.state() == QProcess::NotRunning)
            return;
        proc_.terminate();
        if (!proc_.waitForFinished(20000)) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
        log_ += proc_.readAll();
    }
    void kill()
    {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
    int port() const { return port_; }
    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(port_); }
    QByteArray log()
    {
        log_ += proc_.readAll();
        return log_;
    }
    // Waits for the server to log text (its output arrives on its own time).
    bool waitForLog(const QByteArray& text, int ms = 20000)
    {
        while (!log().contains(text))
            if (!proc_.waitForReadyRead(ms))
                return false;
        return true;
    }
    qint64 pid() const { return proc_.processId(); }
    bool running() const { return proc_.state() == QProcess::Running; }

    // kvOffice --add-user with the password on standard input.
    static bool addUser(const QString& dataDir, const QStringList& extra, const QString& name = QString::fromLatin1(kOfficeUser),
                        const QByteArray& password = kOfficePassword)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(KV_BIN_DIR "/kvOffice"), QStringList{QStringLiteral("--data"), dataDir} + extra
                    + QStringList{QStringLiteral("--add-user"), name});
        p.write(password + "\n");
        p.closeWriteChannel();
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // kvOffice --add-unit: the key it printed, empty when it failed.
    static QByteArray enrol(const QString& dataDir, const QStringList& extra, const QString& val, const QString& num)
    {
        QProcess p;
        p.start(QStringLiteral(KV_BIN_DIR "/kvOffice"), QStringList{QStringLiteral("--data"), dataDir} + extra
                    + QStringList{QStringLiteral("--add-unit"), val, num});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return {};
        return p.readAllStandardOutput().trimmed();
    }

private:
    void logIn();

    QProcess proc_;
    int port_ = 0;
    QByteArray log_;
};

struct RawResponse {
    int status = 0; // 0: no answer
    QByteArray headers;
    QByteArray body;
};

// Sends the request bytes as they are on a new connection and reads the
// answer up to the end of its body (Content-Length) or the connection's end.
inline RawResponse rawRequest(int port, const QByteArray& request)
{
    RawResponse r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return r;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return r;
    }
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.constData() + sent, std::size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break; // a server may answer and close before the whole body is in
        sent += n;
    }
    QByteArray in;
    char buf[65536];
    for (;;) {
        const qsizetype end = in.indexOf("\r\n\r\n");
        if (end >= 0) {
            static const QRegularExpression length(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
            const auto m = length.match(QString::fromLatin1(in.left(end)));
            if (m.hasMatch() && in.size() >= end + 4 + m.captured(1).toLongLong())
                break;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        in.append(buf, n);
    }
    ::close(fd);
    const qsizetype end = in.indexOf("\r\n\r\n");
    if (!in.startsWith("HTTP/1.") || end < 0)
        return r;
    r.status = in.mid(9, 3).toInt();
    r.headers = in.left(end);
    r.body = in.mid(end + 4);
    return r;
}

// The request with the unit's key in its Authorization header.
inline QByteArray withKey(const QByteArray& request, const QByteArray& key)
{
    const qsizetype lineEnd = request.indexOf("\r\n") + 2;
    return request.left(lineEnd) + "Authorization: Bearer " + key + "\r\n" + request.mid(lineEnd);
}

// A GET with the test user's session, when the server has one.
inline RawResponse httpGet(int port, const QByteArray& target)
{
    const auto cookie = sessionCookies().find(port);
    const QByteArray session = cookie == sessionCookies().end() ? QByteArray() : "Cookie: " + cookie->second + "\r\n";
    return rawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + session + "Connection: close\r\n\r\n");
}

// The session cookie ("name=value") of a login, empty when it is refused.
inline QByteArray logInAs(int port, const QByteArray& name, const QByteArray& password)
{
    const QByteArray body = "name=" + name.toPercentEncoding() + "&password=" + password.toPercentEncoding();
    const RawResponse r = rawRequest(port, "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nConnection: close\r\n"
                                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                                               + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    static const QRegularExpression cookie(QStringLiteral("(?im)^set-cookie:\\s*(kvoffice_session=[0-9a-f]+)"));
    const auto m = cookie.match(QString::fromLatin1(r.headers));
    return r.status == 303 && m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

inline void OfficeProcess::logIn() { sessionCookies()[port_] = logInAs(port_, kOfficeUser, kOfficePassword); }

inline QJsonDocument apiGet(int port, const QByteArray& target)
{
    const RawResponse r = httpGet(port, target);
    return r.status == 200 ? QJsonDocument::fromJson(r.body) : QJsonDocument();
}

// A multipart/form-data body of the given parts; a part with a file name is
// a file part.
struct Part {
    QByteArray name;
    QByteArray value;
    QByteArray fileName;
};
inline QByteArray multipart(const std::vector<Part>& parts, const QByteArray& boundary = "----kvtestboundary")
{
    QByteArray b;
    for (const Part& p : parts) {
        b += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
        if (!p.fileName.isEmpty())
            b += "; filename=\"" + p.fileName + "\"\r\nContent-Type: application/octet-stream";
        b += "\r\n\r\n" + p.value + "\r\n";
    }
    return b + "--" + boundary + "--\r\n";
}
inline QByteArray postRequest(const QByteArray& target, const QByteArray& body,
                              const QByteArray& contentType = "multipart/form-data; boundary=----kvtestboundary")
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A free loopback port for a server the test starts (bound and released).
inline int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A throwaway PostgreSQL 15 cluster in a temporary folder on a loopback
// port, trust authentication for the one user "office". The server refuses
// to run as root, so under root the cluster belongs to "nobody".
class PgCluster {
public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";

    PgCluster()
    {
        if (!QFile::exists(QStringLiteral("%1/initdb").arg(QLatin1String(kBin)))) {
            error_ = QStringLiteral("postgresql-15 is not installed");
            return;
        }
        asNobody_ = ::geteuid() == 0;
        dir_ = QDir(tmp_.path()).filePath(QStringLiteral("pg"));
        QDir().mkpath(dir_);
        if (asNobody_ && !run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), tmp_.path()}, false))
            return;
        port_ = freePort();
        if (!run(QStringLiteral("%1/initdb").arg(QLatin1String(kBin)),
                 {QStringLiteral("-D"), dir_ + QStringLiteral("/data"), QStringLiteral("-U"), QStringLiteral("office"),
                  QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("--no-sync"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--locale=C")}))
            return;
        if (!run(QStringLiteral("%1/pg_ctl").arg(QLatin1String(kBin)),
                 {QStringLiteral("-D"), dir_ + QStringLiteral("/data"), QStringLiteral("-l"), dir_ + QStringLiteral("/log"),
                  QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
                  QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c max_connections=200").arg(port_).arg(dir_),
                  QStringLiteral("start")}))
            return;
        started_ = true;
    }
    ~PgCluster()
    {
        if (started_)
            run(QStringLiteral("%1/pg_ctl").arg(QLatin1String(kBin)),
                {QStringLiteral("-D"), dir_ + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("immediate"),
                 QStringLiteral("-w"), QStringLiteral("stop")});
    }
    bool ok() const { return started_; }
    QString error() const { return error_; }
    int port() const { return port_; }

    // A new, empty database; returns its kvOffice address.
    QString createDatabase(const QString& name)
    {
        if (!run(QStringLiteral("%1/createdb").arg(QLatin1String(kBin)),
                 {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
                  QStringLiteral("-U"), QStringLiteral("office"), name}, false))
            return {};
        return QStringLiteral("postgresql://office@127.0.0.1:%1/%2").arg(port_).arg(name);
    }

private:
    bool run(const QString& program, QStringList args, bool drop = true)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(tmp_.path());
        if (drop && asNobody_)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program} + args);
        else
            p.start(program, args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            error_ = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
            return false;
        }
        return true;
    }

    QTemporaryDir tmp_;
    QString dir_;
    QString error_;
    int port_ = 0;
    bool asNobody_ = false;
    bool started_ = false;
};

} // namespace kv::test
