#include "SmtpClient.h"

#include <QSysInfo>
#include <QUrl>

#include <curl/curl.h>

namespace kv::calendar {
namespace {

struct Upload {
    MailMessage* message = nullptr;
    qint64 sent = 0;
    bool failed = false; // an attachment could not be read
};

size_t readMessage(char* buf, size_t size, size_t count, void* user)
{
    auto* u = static_cast<Upload*>(user);
    const qint64 n = u->message->read(buf, qint64(size * count));
    if (n < 0) {
        u->failed = true;
        return CURL_READFUNC_ABORT;
    }
    u->sent += n;
    return size_t(n);
}

size_t ignoreAnswer(char*, size_t size, size_t count, void*)
{
    return size * count;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

} // namespace

SmtpResult SmtpClient::send(const SmtpSettings& smtp, MailMessage& message, const SmtpProgress& progress)
{
    static CurlGlobal global;
    SmtpResult result;
    const QStringList boxes = mailboxes(smtp.to);

    // The path of the address is the name the client greets the server with.
    const QByteArray url = "smtp://" + smtp.host.toUtf8() + ':' + QByteArray::number(smtp.port) + '/'
        + QUrl::toPercentEncoding(QSysInfo::machineHostName());
    const QByteArray from = '<' + mailboxes(smtp.from).value(0).toUtf8() + '>';
    const QByteArray user = smtp.user.toUtf8();
    QByteArray password = smtp.password.toUtf8();
    curl_slist* rcpt = nullptr;
    for (const QString& box : boxes)
        rcpt = curl_slist_append(rcpt, ('<' + box.toUtf8() + '>').constData());

    char errorText[CURL_ERROR_SIZE] = {};
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    // The password crosses the network in the clear only where the server
    // offers no encryption.
    curl_easy_setopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (!user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, rcpt);
    Upload upload{&message, 0, false};
    message.rewind();
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(easy, CURLOPT_READDATA, &upload);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ignoreAnswer);

    if (progress.begin)
        progress.begin(message.size());

    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);
    int running = 1;
    CURLcode code = CURLE_OK;
    qint64 shown = -1;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (upload.sent != shown && progress.progress) {
            shown = upload.sent;
            progress.progress(shown);
        }
        if (running) {
            curl_multi_poll(multi, nullptr, 0, 20, nullptr);
            if (progress.idle)
                progress.idle();
        }
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE)
            code = msg->data.result;
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    curl_easy_cleanup(easy);
    curl_slist_free_all(rcpt);

    if (code == CURLE_OK && !upload.failed) {
        result.ok = true;
        if (progress.end)
            progress.end();
    } else {
        result.error = upload.failed ? QStringLiteral("Не удалось прочитать вложение")
                                     : QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
        if (!smtp.password.isEmpty())
            result.error.replace(smtp.password, QStringLiteral("***"));
    }
    password.fill('\0');
    return result;
}

} // namespace kv::calendar
