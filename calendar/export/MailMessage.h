#pragma once
// The e-mail of the exported files, composed here so that its headers,
// character set and transfer encoding are exactly the ones the mail peer
// expects: text/plain in Windows-1251 with 8bit transfer encoding, an empty
// subject and body, and each file as a base64 attachment under its name
// (multipart/mixed when there is one). The message is produced as a stream:
// attachments are read and encoded while the message is sent, so a large
// track never sits in memory; its size is known before sending starts.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kv::calendar {

// The mailboxes of a comma-separated recipient text: blanks trimmed, empty
// items dropped, "Name <box>" reduced to box.
QStringList mailboxes(const QString& recipients);

class MailMessage {
public:
    // to: the recipients as the [EMAIL] TO text lists them.
    MailMessage(const QString& from, const QString& to, const QDateTime& date);

    // Adds the file at path as an attachment named fileName; its size is
    // taken now.
    void attach(const QString& path, const QString& fileName);
    int attachments() const;

    // Bytes of the whole message.
    qint64 size();

    // Reading the message from its start: the next bytes into buf, 0 at its
    // end, -1 when an attachment can no longer be read.
    void rewind();
    qint64 read(char* buf, qint64 max);

    // The whole message in memory (for small messages and checks).
    QByteArray toBytes();

private:
    struct Segment {
        QByteArray bytes; // literal text, or
        QString file;     // a file sent as base64
        qint64 fileSize = 0;
    };
    void compose();
    static qint64 base64Size(qint64 bytes);
    bool refill();

    QByteArray headers_;
    QByteArray boundary_;
    std::vector<std::pair<QString, QString>> files_; // path, name
    std::vector<qint64> fileSizes_;
    std::vector<Segment> segments_;
    bool composed_ = false;

    // Reading state.
    std::size_t seg_ = 0;
    qint64 segPos_ = 0;           // bytes of a literal segment given out
    std::unique_ptr<QFile> file_; // the attachment being encoded
    QByteArray encoded_;          // encoded text not yet given out
    qsizetype encodedPos_ = 0;
    bool firstLine_ = true;
};

} // namespace kv::calendar
