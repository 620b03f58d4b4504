/*
 * The constructor starts the script with the log path and any extra arguments, and reads the first
 * line the script prints as the port. If the script does not start within 5 s, or prints nothing
 * within 10 s, port() stays 0. requests() rereads the whole log on every call and turns each
 * non-blank line into a RecordedRequest, decoding the hex fields back to raw bytes. The destructor
 * kills the script, so the log holds only what was written before then.
 */
#pragma once
// Starts tests/support/http_recorder.py: a real HTTP server on loopback that
// records every request as a JSON line.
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

struct RecordedRequest {
    QByteArray method;
    QByteArray target; // raw bytes of the request target
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Returns the value of the first header whose name matches without regard to case, or an empty
    // array when none does, so an absent header and an empty one look alike.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

class HttpRecorder {
public:
    // extraArgs: e.g. {"--status", "500"} or {"--drop-after", "1"}
    HttpRecorder(const QString& logPath, const QStringList& extraArgs = {})
        : log_(logPath)
    {
        // Keeps stderr apart, so the line read from stdout is the port number alone.
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        // The system's Python starts at once; a python3 wrapper on PATH may not.
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
        proc_.start(python, QStringList{QStringLiteral(KV_TEST_SUPPORT_DIR "/http_recorder.py"), logPath} + extraArgs);
        if (proc_.waitForStarted(5000) && proc_.waitForReadyRead(10000))
            port_ = proc_.readLine().trimmed().toInt();
    }
    ~HttpRecorder()
    {
        proc_.kill();
        proc_.waitForFinished(2000);
    }
    int port() const { return port_; }
    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(port_); }
    std::vector<RecordedRequest> requests() const
    {
        std::vector<RecordedRequest> out;
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            RecordedRequest r;
            r.method = o.value("method").toString().toLatin1();
            // The target and the body are stored hex-encoded in the log, so any bytes survive the
            // JSON line, and fromHex gives them back unchanged.
            r.target = QByteArray::fromHex(o.value("target_hex").toString().toLatin1());
            for (const auto& h : o.value("headers").toArray()) {
                const QJsonArray kv = h.toArray();
                // Each header is a two-element array of name and value, and headers are kept in
                // logged order with any duplicates.
                r.headers.emplace_back(kv.at(0).toString().toLatin1(), kv.at(1).toString().toLatin1());
            }
            r.body = QByteArray::fromHex(o.value("body_hex").toString().toLatin1());
            out.push_back(std::move(r));
        }
        return out;
    }

private:
    QString log_;
    QProcess proc_;
    int port_ = 0;
};

} // namespace kv::test
