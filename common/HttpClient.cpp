/*
 * Wraps libcurl for synchronous requests. Each public call builds an easy handle through
 * newRequest (shared cookies, fixed security options, body collected into a QByteArray), runs it
 * with perform, then frees the handle, MIME data and header list. perform drives a private multi
 * handle in a polling loop, so the idle callback or the platform's event loop runs about every 20
 * ms. It stops early after kWaitLimitMs without traffic or on cancel(). The error text is chosen
 * in order: stop reason, libcurl error, redirect, non-2xx status.
 */
#include "HttpClient.h"

#include "Platform.h"

#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

namespace kv {
namespace {

size_t collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    // Returning less than size * count would make libcurl abort the transfer.
    return size * count;
}

struct CurlGlobal {
    // Created as a function-local static in the constructor, so curl_global_init runs once, at the
    // first client.
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

CURL* newEasy(CURLSH* share, const QByteArray& url, QByteArray* body, curl_slist* headers)
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    // An empty cookie file name turns the cookie engine on without reading any file.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // accept and send back cookies
    curl_easy_setopt(easy, CURLOPT_PROXY, "");       // never a proxy, whatever the environment says
    curl_easy_setopt(easy, CURLOPT_USERAGENT, HttpClient::userAgent());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L); // a 3xx is reported, never followed
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    return easy;
}

} // namespace

void* HttpClient::newRequest(const QByteArray& url, QByteArray* body, void* headers)
{
    CURL* easy = newEasy(static_cast<CURLSH*>(share_), url, body, static_cast<curl_slist*>(headers));
    // CAINFO is set only when a file is configured; otherwise libcurl keeps its default store.
    if (!caFile_.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, QFile::encodeName(caFile_).constData());
    return easy;
}

HttpClient::HttpClient()
{
    static CurlGlobal global;
    CURLSH* share = curl_share_init();
    // Only cookies are shared between this client's requests, not connections or DNS data.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    share_ = share;
}

HttpClient::~HttpClient()
{
    curl_share_cleanup(static_cast<CURLSH*>(share_));
}

HttpResult HttpClient::perform(void* handle)
{
    CURL* easy = static_cast<CURL*>(handle);
    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);
    // Reset for each request, so a cancel meant for an earlier request does not end this one.
    cancelled_ = false;
    int running = 1;
    CURLcode code = CURLE_OK;
    bool finished = false;
    QString stopped; // why the client gave up waiting
    // Starting at -1 makes the first check count as movement; any later change in bytes sent plus
    // received restarts the idle clock.
    curl_off_t moved = -1;
    qint64 lastMove = platform().tickCount();
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (!running)
            break;
        curl_off_t up = 0;
        curl_off_t down = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
        const qint64 now = platform().tickCount();
        if (up + down != moved) {
            moved = up + down;
            lastMove = now;
        } else if (now - lastMove >= kWaitLimitMs) {
            stopped = QStringLiteral("Сервер не ответил за %1 мин.").arg(kWaitLimitMs / 60000);
            break;
        }
        // Waits at most 20 ms for socket activity, so the idle callback keeps the screen
        // responsive.
        curl_multi_poll(multi, nullptr, 0, 20, nullptr);
        if (idle_)
            idle_();
        else
            platform().processEvents();
        // Checked right after the idle callback, which is where a screen's cancel() runs.
        if (cancelled_) {
            stopped = QStringLiteral("Передача прервана.");
            break;
        }
    }
    int left = 0;
    // The transfer's own result comes from the multi handle's messages; a loop left early leaves
    // finished false.
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) {
            code = msg->data.result;
            finished = true;
        }
    HttpResult r;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
    // An OK code without a DONE message or without any status still counts as a failure.
    if (code == CURLE_OK && (!finished || r.status == 0))
        code = CURLE_RECV_ERROR; // never call a request that did not complete a success
    if (!stopped.isEmpty()) {
        r.error = stopped;
    } else if (code != CURLE_OK) {
        r.error = QString::fromUtf8(curl_easy_strerror(code));
    } else if (r.status >= 300 && r.status < 400) {
        // Not followed: say where the server wants the data to go instead.
        const char* location = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
        // The redirect target is shown so the operator sees where the server pointed, or "?" when
        // it gave none.
        r.error = QStringLiteral("HTTP/1.1 %1 -> %2").arg(r.status).arg(location ? QString::fromUtf8(location) : QStringLiteral("?"));
    } else if (r.status < 200 || r.status >= 300) {
        r.error = QStringLiteral("HTTP/1.1 %1").arg(r.status);
    } else {
        r.ok = true;
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return r;
}

HttpResult HttpClient::postFile(const QByteArray& url, const QByteArray& partName, const QString& filePath)
{
    QByteArray body;
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    // An empty "Expect:" removes the 100-continue header, so the body is sent without waiting for
    // the server's go-ahead.
    headers = curl_slist_append(headers, "Expect:");
    CURL* easy = static_cast<CURL*>(newRequest(url, &body, headers));
    curl_mime* mime = curl_mime_init(easy);
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, partName.constData());
    const CURLcode fileOk = curl_mime_filedata(part, QFile::encodeName(filePath).constData());
    curl_mime_filename(part, QFile::encodeName(QFileInfo(filePath).fileName()).constData());
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    HttpResult r;
    // If the file part cannot be set up, nothing is sent, and r keeps ok false and status 0.
    if (fileOk != CURLE_OK) {
        r.error = QStringLiteral("%1: cannot read the file").arg(filePath);
    } else {
        r = perform(easy);
        r.body = body;
    }
    // The easy handle is freed before the MIME structure and header list it refers to.
    curl_easy_cleanup(easy);
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    return r;
}

HttpResult HttpClient::postFields(const QByteArray& url, const std::vector<std::pair<QByteArray, QByteArray>>& fields)
{
    QByteArray body;
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    headers = curl_slist_append(headers, "Expect:");
    CURL* easy = static_cast<CURL*>(newRequest(url, &body, headers));
    curl_mime* mime = curl_mime_init(easy);
    for (const auto& [name, value] : fields) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, name.constData());
        // The explicit size sends the value whole, even if it holds zero bytes.
        curl_mime_data(part, value.constData(), size_t(value.size()));
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    HttpResult r = perform(easy);
    r.body = body;
    curl_easy_cleanup(easy);
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    return r;
}

HttpResult HttpClient::get(const QByteArray& url)
{
    QByteArray body;
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    CURL* easy = static_cast<CURL*>(newRequest(url, &body, headers));
    // Sets a plain GET explicitly, since newRequest sets no method.
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    HttpResult r = perform(easy);
    r.body = body;
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    return r;
}

} // namespace kv
