#include "office/http/OfficeServer.h"

#include "office/http/OfficeLog.h"

#include "common/wire/UnitPaths.h"

#include <sys/socket.h>

namespace kv::office {

// The listening socket is the server's own field; the library listens with a
// backlog of 5, far too short for a fleet whose units connect every second,
// so it is listened on again with the system's maximum once bound.
class OfficeServer::Http : public httplib::Server {
public:
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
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
    const int threads = std::max(2, office_.options.threads);
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    // Uploads are streamed to the disk and counted there; this bound is the
    // outer one, for any body (multipart framing over the largest file).
    http_->set_payload_max_length(office_.options.maxUpload + 1024 * 1024);
    http_->set_keep_alive_timeout(5);
    http_->set_read_timeout(30);
    http_->set_write_timeout(30);

    http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Bodies are bounded before anything reads them.
        const std::uint64_t limit = req.path == wire::kAddFilePath ? office_.options.maxUpload + 1024 * 1024 : kSmallBodyLimit;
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
        officeLog(QStringLiteral("%1 %2: %3").arg(QString::fromStdString(req.method), QString::fromStdString(req.path), what));
        refuse(res, 500, QStringLiteral("internal error: ") + what);
    });
}

OfficeServer::~OfficeServer() = default;

httplib::Server& OfficeServer::http() { return *http_; }

bool OfficeServer::bind(const std::string& host, int port)
{
    if (port == 0) {
        port_ = http_->bind_to_any_port(host);
        if (port_ <= 0)
            return false;
    } else {
        if (!http_->bind_to_port(host, port))
            return false;
        port_ = port;
    }
    http_->widenBacklog();
    return true;
}

bool OfficeServer::run() { return http_->listen_after_bind(); }

void OfficeServer::stop() { http_->stop(); }

} // namespace kv::office
