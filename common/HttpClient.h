#pragma once
// HTTP to the vendor's server: multipart POSTs and plain GETs on libcurl.
// Behaves as the server expects: Accept "text/html, */*", the agreed
// User-Agent, cookies kept for the life of the client, no proxy, and no
// read time-out. The calling screen stays painted: while a request waits,
// pending window events run through the platform layer.
#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace kv {

struct HttpResult {
    bool ok = false;       // completed with a success status (below 400)
    long status = 0;       // HTTP status, 0 when none arrived
    QString error;         // what went wrong, for the error report
    QByteArray body;       // the answer, which callers mostly ignore
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // multipart/form-data with one file part carrying the file's bytes
    // under its file name.
    HttpResult postFile(const QByteArray& url, const QByteArray& partName, const QString& filePath);

    // multipart/form-data with one text part per field, in order, each with
    // only its Content-Disposition header; values go as 8-bit bytes.
    HttpResult postFields(const QByteArray& url, const std::vector<std::pair<QByteArray, QByteArray>>& fields);

    // GET of exactly these URL bytes: no further percent-encoding.
    HttpResult get(const QByteArray& url);

    // Called between waits of a request (default: the platform's
    // processEvents), so the screen stays painted.
    void setIdle(std::function<void()> idle) { idle_ = std::move(idle); }

    static const char* userAgent() { return "Mozilla/3.0 (compatible; Indy Library)"; }

private:
    HttpResult perform(void* easy);

    void* share_ = nullptr; // cookies shared by every request of this client
    std::function<void()> idle_;
};

} // namespace kv
