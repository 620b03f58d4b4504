#pragma once
// Sending one message through an SMTP server on libcurl: AUTH LOGIN with the
// configured mailbox. With a login configured the connection must become
// TLS (STARTTLS): a server that refuses it, or offers AUTH without it, never
// sees the login, unless [SMTP] AllowPlainLogin=1 allows a plain one. A
// server that offers neither STARTTLS nor AUTH takes the message without a
// login. A slow server is waited for, up to kWaitLimitMs without a byte
// moving (platform clock); the caller may cancel the wait. While the
// message goes out, pending window events run and the caller learns how
// many bytes have been sent. The password is handed to libcurl only: it
// never appears in a result, a log or on a screen.
#include "MailMessage.h"

#include "common/InstallSettings.h"

#include <QString>
#include <functional>

namespace kv::calendar {

struct SmtpResult {
    bool ok = false;
    QString error; // what went wrong, without the password
};

struct SmtpProgress {
    std::function<void(qint64 total)> begin; // bytes of the message
    std::function<void(qint64 sent)> progress;
    std::function<void()> end;
    std::function<void()> idle; // lets window events run while the server is slow
    std::function<bool()> cancelled; // asked after each idle: true ends the wait
};

class SmtpClient {
public:
    // Sends message from smtp.from to every mailbox of smtp.to.
    SmtpResult send(const SmtpSettings& smtp, MailMessage& message, const SmtpProgress& progress);

    static constexpr qint64 kWaitLimitMs = 5 * 60 * 1000; // 5 minutes without a byte moving
};

} // namespace kv::calendar
