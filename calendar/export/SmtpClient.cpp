#include "SmtpClient.h"

#include "common/Platform.h"

#include <QSysInfo>
#include <QUrl>

#include <curl/curl.h>

#include <sys/socket.h>

namespace kv::calendar {
namespace {

struct Upload {
    MailMessage* message = nullptr;
    qint64 sent = 0;
    bool failed = false; // an attachment could not be read
};

// What the server said about itself in its EHLO answer, and how much it has
// said at all (a server that says something is not stalled).
struct Peer {
    bool offersTls = false;
    bool offersAuth = false;
    qint64 heard = 0;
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

int watchServer(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto* peer = static_cast<Peer*>(user);
    peer->heard += qint64(size);
    // Capability lines of the EHLO answer: "250-STARTTLS", "250 AUTH LOGIN".
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed().toUpper();
    if (line.size() > 4 && line.startsWith("250")) {
        const QByteArray word = line.mid(4);
        if (word == "STARTTLS")
            peer->offersTls = true;
        if (word.startsWith("AUTH ") || word.startsWith("AUTH="))
            peer->offersAuth = true;
    }
    return 0;
}

// The connection's socket, so that a wait given up can be cut short.
int keepSocket(void* user, curl_socket_t fd, curlsocktype)
{
    *static_cast<curl_socket_t*>(user) = fd;
    return CURL_SOCKOPT_OK;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct Attempt {
    CURLcode code = CURLE_OK;
    QString error;
    Peer peer;
};

// One connection that sends the message. withLogin: offer the configured
// login; requireTls: end before the login unless STARTTLS succeeded.
Attempt sendOnce(const SmtpSettings& smtp, MailMessage& message, const SmtpProgress& progress, Upload& upload,
                 bool withLogin, bool requireTls)
{
    Attempt a;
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
    curl_easy_setopt(easy, CURLOPT_USE_SSL, long(requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L); // for watchServer only: nothing is printed
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, watchServer);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &a.peer);
    curl_socket_t socket = CURL_SOCKET_BAD;
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, keepSocket);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &socket);
    if (withLogin && !user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, rcpt);
    upload.sent = 0;
    upload.failed = false;
    message.rewind();
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(easy, CURLOPT_READDATA, &upload);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ignoreAnswer);

    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);
    int running = 1;
    qint64 shown = -1;
    qint64 moved = -1;
    qint64 lastMove = platform().tickCount();
    bool abandoned = false; // the transfer is still under way, its socket still open
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            a.code = CURLE_FAILED_INIT;
            break;
        }
        if (upload.sent != shown && progress.progress) {
            shown = upload.sent;
            progress.progress(shown);
        }
        if (!running)
            break;
        const qint64 now = platform().tickCount();
        if (upload.sent + a.peer.heard != moved) {
            moved = upload.sent + a.peer.heard;
            lastMove = now;
        } else if (now - lastMove >= SmtpClient::kWaitLimitMs) {
            a.code = CURLE_OPERATION_TIMEDOUT;
            a.error = QStringLiteral("Сервер не ответил за %1 мин.").arg(SmtpClient::kWaitLimitMs / 60000);
            abandoned = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 20, nullptr);
        if (progress.idle)
            progress.idle();
        if (progress.cancelled && progress.cancelled()) {
            a.code = CURLE_ABORTED_BY_CALLBACK;
            a.error = QStringLiteral("Передача прервана.");
            abandoned = true;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && a.error.isEmpty())
            a.code = msg->data.result;
    // Given up while the server is silent: libcurl would still wait for its
    // answer (minutes) before letting go of the connection; a dead socket
    // ends that wait at once.
    if (abandoned && socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    curl_easy_cleanup(easy);
    curl_slist_free_all(rcpt);
    password.fill('\0');
    if (a.error.isEmpty() && (a.code != CURLE_OK || upload.failed))
        a.error = upload.failed ? QStringLiteral("Не удалось прочитать вложение")
                                : QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(a.code));
    return a;
}

} // namespace

SmtpResult SmtpClient::send(const SmtpSettings& smtp, MailMessage& message, const SmtpProgress& progress)
{
    static CurlGlobal global;
    SmtpResult result;
    const bool login = !smtp.user.isEmpty();
    const bool requireTls = login && !smtp.allowPlainLogin;
    Upload upload{&message, 0, false};

    if (progress.begin)
        progress.begin(message.size());
    Attempt a = sendOnce(smtp, message, progress, upload, login, requireTls);
    if (requireTls && a.code == CURLE_USE_SSL_FAILED && !a.peer.offersTls) {
        if (!a.peer.offersAuth) {
            // A server that takes mail without a login and offers no
            // encryption: serve it as ever, only without the login.
            a = sendOnce(smtp, message, progress, upload, false, false);
        } else {
            a.error = QStringLiteral("Сервер не предлагает шифрование (STARTTLS): пароль не отправлен. "
                                     "Открытый вход разрешает [SMTP] AllowPlainLogin=1.");
        }
    }

    if (a.error.isEmpty()) {
        result.ok = true;
        if (progress.end)
            progress.end();
    } else {
        result.error = a.error;
        if (!smtp.password.isEmpty())
            result.error.replace(smtp.password, QStringLiteral("***"));
    }
    return result;
}

} // namespace kv::calendar
