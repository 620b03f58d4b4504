/*
 * The constructor passes the log path, the user, the password, the TLS files and any extra options
 * to the script, and reads the first line the script prints as the port. If the script does not
 * start or print in time, port() stays 0. Every query rereads the whole log. entries() keeps the
 * JSON lines whose event field matches. messages(), auths() and starttls() build their results
 * from the message, auth and starttls entries. Hex fields decode back to raw bytes, and the
 * destructor kills the script.
 */
#pragma once
// Starts tests/support/smtp_recorder.py: a real SMTP server on loopback
// (aiosmtpd) that takes AUTH with one user and password and records every
// AUTH attempt and every message as a JSON line.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

namespace kv::test {

struct RecordedPart {
    QString contentType;
    QString charset;
    QString transferEncoding;
    QString filename;
    QByteArray payload; // decoded
};

struct RecordedMail {
    QString mechanism; // of the session's AUTH
    QString login;
    QString mailFrom;
    QStringList rcptTos;
    QByteArray data; // the message as received
    QString contentType;
    std::vector<std::pair<QString, QString>> headers;
    std::vector<RecordedPart> parts;
    // Unlike RecordedRequest::header, a missing header gives the text <absent>, so a test can tell
    // it apart from a header sent empty. Matching ignores case and takes the first hit.
    QString header(const QString& name) const
    {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return QStringLiteral("<absent>");
    }
};

struct RecordedAuth {
    QString mechanism;
    QString login;
    bool ok = false;
};

class SmtpRecorder {
public:
    // tls: certificate and key files; the server then offers STARTTLS.
    // extra: further options of the script ("--refuse-starttls", "--no-auth").
    SmtpRecorder(const QString& logPath, const QString& user, const QString& password, const QStringList& tls = {},
                 const QStringList& extra = {})
        : log_(logPath)
    {
        // aiosmtpd comes with the system's Python.
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{QStringLiteral(KV_TEST_SUPPORT_DIR "/smtp_recorder.py"), logPath, QStringLiteral("--user"), user,
                         QStringLiteral("--password"), password};
        // Only a pair of files, certificate then key, turns on TLS. A list of any other size is
        // ignored without notice.
        if (tls.size() == 2)
            args << QStringLiteral("--tls") << tls;
        args << extra;
        proc_.start(python, args);
        if (proc_.waitForStarted(5000) && proc_.waitForReadyRead(10000))
            port_ = proc_.readLine().trimmed().toInt();
    }
    ~SmtpRecorder()
    {
        proc_.kill();
        proc_.waitForFinished(2000);
    }
    int port() const { return port_; }
    // Non-const because reading drains the script's stderr buffer, so a second call returns only
    // what arrived since the first.
    QByteArray errors() { return proc_.readAllStandardError(); }

    std::vector<RecordedMail> messages() const
    {
        std::vector<RecordedMail> out;
        for (const QJsonObject& o : entries(QStringLiteral("message"))) {
            RecordedMail m;
            m.mechanism = o.value("mechanism").toString();
            m.login = o.value("login").toString();
            m.mailFrom = o.value("mail_from").toString();
            for (const auto& r : o.value("rcpt_tos").toArray())
                m.rcptTos << r.toString();
            m.data = QByteArray::fromHex(o.value("data_hex").toString().toLatin1());
            m.contentType = o.value("content_type").toString();
            for (const auto& h : o.value("headers").toArray())
                m.headers.emplace_back(h.toArray().at(0).toString(), h.toArray().at(1).toString());
            for (const auto& p : o.value("parts").toArray()) {
                const QJsonObject po = p.toObject();
                // The braces follow the field order of RecordedPart. Parts keep their logged
                // order, and each payload is stored already decoded from hex.
                m.parts.push_back({po.value("content_type").toString(), po.value("charset").toString(),
                                   po.value("transfer_encoding").toString(), po.value("filename").toString(),
                                   QByteArray::fromHex(po.value("payload_hex").toString().toLatin1())});
            }
            out.push_back(std::move(m));
        }
        return out;
    }
    // Counts the STARTTLS entries in the log, one for each upgrade the server recorded.
    int starttls() const { return int(entries(QStringLiteral("starttls")).size()); }
    std::vector<RecordedAuth> auths() const
    {
        std::vector<RecordedAuth> out;
        for (const QJsonObject& o : entries(QStringLiteral("auth")))
            out.push_back({o.value("mechanism").toString(), o.value("login").toString(), o.value("ok").toBool()});
        return out;
    }

private:
    std::vector<QJsonObject> entries(const QString& event) const
    {
        std::vector<QJsonObject> out;
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // A line that is not a JSON object, such as the blank one after the final newline,
            // gives an empty object. Its event is then empty, so it never matches.
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("event").toString() == event)
                out.push_back(o);
        }
        return out;
    }

    QString log_;
    QProcess proc_;
    int port_ = 0;
};

} // namespace kv::test
