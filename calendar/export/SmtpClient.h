#pragma once
// Sending one message through an SMTP server on libcurl: AUTH LOGIN with the
// configured mailbox, STARTTLS whenever the server offers it, no read
// time-out. While the message goes out, pending window events run and the
// caller learns how many bytes have been sent. The password is handed to
// libcurl only: it never appears in a result, a log or on a screen.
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
};

class SmtpClient {
public:
    // Sends message from smtp.from to every mailbox of smtp.to.
    SmtpResult send(const SmtpSettings& smtp, MailMessage& message, const SmtpProgress& progress);
};

} // namespace kv::calendar
