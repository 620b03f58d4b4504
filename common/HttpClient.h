#pragma once
// HTTP to the vendor's server: multipart POSTs and plain GETs on libcurl.
// Behaves as the server expects: Accept "text/html, */*", the agreed
// User-Agent, cookies kept for the life of the client and no proxy. A link
// to a farm may be slow, so a request waits minutes, not seconds: it fails
// only after kWaitLimitMs with nothing sent or received (measured on the
// platform's clock). The calling screen stays painted: while a request
// waits, pending window events run through the platform layer, and the
// screen may cancel() it (the exit key must still end the program).
// Only a 2xx answer is a success. Redirects are never followed: the unit's
// data must not go to another address than the one configured, so a 3xx
// fails with its status and the address it points to.
#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace kv {

struct HttpResult {
    bool ok = false;       // completed with a 2xx status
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

    // The authority (a PEM file) an https server's certificate must be
    // signed by, instead of the system's; empty: the system's. The
    // certificate and the server's name are always checked.
    void setCaFile(const QString& path) { caFile_ = path; }

    // Called between waits of a request (default: the platform's
    // processEvents), so the screen stays painted.
    void setIdle(std::function<void()> idle) { idle_ = std::move(idle); }

    // Ends the request under way (from a window event run while it waits);
    // it fails with a "cancelled" error. Requests made later run normally.
    void cancel() { cancelled_ = true; }

    static const char* userAgent() { return "Mozilla/3.0 (compatible; Indy Library)"; }
    static constexpr qint64 kWaitLimitMs = 5 * 60 * 1000; // 5 minutes without a byte moving

private:
    HttpResult perform(void* easy);
    void* newRequest(const QByteArray& url, QByteArray* body, void* headers);

    void* share_ = nullptr; // cookies shared by every request of this client
    QString caFile_;
    std::function<void()> idle_;
    bool cancelled_ = false;
};

} // namespace kv
