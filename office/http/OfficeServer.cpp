#include "office/http/OfficeServer.h"

#include "office/http/OfficeLog.h"
#include "office/http/TlsContext.h"

#include "common/wire/UnitPaths.h"

#include <QDir>

#include <openssl/ssl.h>

namespace kv::office {

// The library's routing, given requests the loop read whole.
class OfficeServer::Http : public httplib::Server {
public:
    bool serve(httplib::Stream& stream, bool closeAfter, bool& closed, ssl_st* ssl)
    {
        return process_request(stream, closeAfter, closed, [ssl](httplib::Request& req) { req.ssl = ssl; });
    }
    // The library writes a streamed body (a static file) only while it
    // believes it listens; the loop holds the socket, so it is told so.
    void serving(int fd) { svr_sock_ = fd; }
};

void refuse(httplib::Response& res, int status, const QString& reason)
{
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(reason.toStdString() + "\n", "text/plain; charset=utf-8");
}

OfficeServer::OfficeServer(Office& office)
    : office_(office)
    , http_(std::make_unique<Http>())
{
    const OfficeOptions& o = office_.options;
    if (!o.tlsCert.isEmpty())
        tls_ = std::make_unique<TlsContext>(QFile::encodeName(o.tlsCert).toStdString(), QFile::encodeName(o.tlsKey).toStdString());
    FrontOptions front;
    front.head.maxBytes = o.maxHeaderBytes;
    front.head.maxLines = o.maxHeaders;
    front.requestTimeout = std::chrono::seconds(o.requestTimeout);
    front.minUploadRate = o.minUploadRate;
    front.memoryBody = kSmallBodyLimit;
    front.maxConnections = o.maxConnections;
    front.maxSpooled = o.maxUploads;
    front.workers = std::max(2, o.threads);
    front.spoolDir = QFile::encodeName(QDir(o.dataDir).filePath(QStringLiteral("tmp"))).toStdString();
    front.bodyLimit = [this](const std::string& path) { return bodyLimit(path); };
    front.tls = tls_ ? tls_->get() : nullptr;
    loop_ = std::make_unique<ConnectionLoop>(
        std::move(front),
        [this](httplib::Stream& stream, bool closeAfter, bool& closed, ssl_st* ssl) { return http_->serve(stream, closeAfter, closed, ssl); },
        [](const std::string& line) { officeLog(QString::fromStdString(line)); });

    // The loop has read every body whole and bounded it; this bound is the
    // library's own, for the bodies it reads into memory.
    http_->set_payload_max_length(o.maxUpload + 1024 * 1024);
    http_->set_keep_alive_max_count(100);
    http_->set_keep_alive_timeout(5);
    if (tls_)
        // Browsers that came once over TLS keep to it.
        http_->set_default_headers({{"Strict-Transport-Security", "max-age=31536000"}});

    http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Bodies are bounded before anything reads them.
        const std::uint64_t limit = bodyLimit(req.path);
        if (req.has_header("Content-Length")) {
            const std::string length = req.get_header_value("Content-Length");
            char* end = nullptr;
            const unsigned long long n = std::strtoull(length.c_str(), &end, 10);
            if (end == length.c_str() || *end != '\0' || n > limit) {
                refuse(res, 413, QStringLiteral("the request body is larger than %1 bytes").arg(limit));
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        // Without a length only the two streamed posts, which count what they read.
        if (req.has_header("Transfer-Encoding") && req.path != wire::kAddFilePath && req.path != wire::kAddRtkPath) {
            refuse(res, 411, QStringLiteral("a body needs a Content-Length here"));
            return httplib::Server::HandlerResponse::Handled;
        }
        for (const Gate& gate : gates_)
            if (gate(req, res))
                return httplib::Server::HandlerResponse::Handled;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http_->set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        QString what = QStringLiteral("unknown error");
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
        // The reason goes to the log only: it may quote the database.
        officeLog(QStringLiteral("%1 %2: %3").arg(QString::fromStdString(req.method), QString::fromStdString(req.path), what));
        refuse(res, 500, QStringLiteral("internal error"));
    });
}

OfficeServer::~OfficeServer() = default;

httplib::Server& OfficeServer::http() { return *http_; }

std::uint64_t OfficeServer::bodyLimit(const std::string& path) const
{
    // Uploads are streamed to the disk and counted there; this bound is the
    // outer one (multipart framing over the largest file).
    return path == wire::kAddFilePath ? office_.options.maxUpload + 1024 * 1024 : kSmallBodyLimit;
}

bool OfficeServer::bind(const std::string& host, int port, std::string& error)
{
    if (!loop_->bind(host, port, error))
        return false;
    port_ = loop_->port();
    http_->serving(loop_->listenFd());
    return true;
}

bool OfficeServer::run()
{
    loop_->run();
    return true;
}

void OfficeServer::stop() { loop_->stop(); }

} // namespace kv::office
