#include "MailMessage.h"

#include "common/Cp1251.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace kv::calendar {
namespace {

constexpr qint64 kLineBytes = 57;              // file bytes per base64 line of 76 characters
constexpr qint64 kChunkBytes = kLineBytes * 1024; // file bytes encoded at a time

bool isAscii(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80 || c.unicode() < 0x20)
            return false;
    return true;
}

// Text in the message's character set as one encoded word (RFC 2047). A
// name too long for the word's 75 characters still goes as one: readers differ on the blank between two encoded words of a name
// (some keep it, doubling or adding a space), none refuses a longer word.
QByteArray encodedWord(const QString& s)
{
    return "=?Windows-1251?B?" + toCp1251(s).toBase64() + "?=";
}

// A header word: as it is when plain ASCII, else an encoded word in the
// message's character set.
QByteArray headerWord(const QString& s)
{
    if (isAscii(s))
        return s.toLatin1();
    return encodedWord(s);
}

QByteArray quoted(const QString& s)
{
    QByteArray w = headerWord(s);
    w.replace('\\', "\\\\");
    w.replace('"', "\\\"");
    return '"' + w + '"';
}

// The items of an address list: split at the commas that stand outside
// quotes and angle brackets, so "Петров, Иван" <box> stays one item.
QStringList addressItems(const QString& list)
{
    QStringList items;
    QString item;
    bool inQuotes = false;
    int angle = 0;
    for (const QChar c : list) {
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (!inQuotes && c == QLatin1Char('<'))
            ++angle;
        else if (!inQuotes && c == QLatin1Char('>') && angle > 0)
            --angle;
        if (c == QLatin1Char(',') && !inQuotes && angle == 0) {
            items << item;
            item.clear();
        } else {
            item += c;
        }
    }
    items << item;
    QStringList out;
    for (const QString& i : items)
        if (!i.trimmed().isEmpty())
            out << i.trimmed();
    return out;
}

// One mailbox as a header carries it: "Name <box>" keeps its box and gets
// its name encoded when it is not plain ASCII; a bare box stays as written.
QByteArray mailboxHeader(const QString& item)
{
    const qsizetype lt = item.indexOf(QLatin1Char('<'));
    const qsizetype gt = item.lastIndexOf(QLatin1Char('>'));
    if (lt < 0 || gt < lt)
        return item.toUtf8(); // a box alone has no name to encode
    QString name = item.left(lt).trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    const QByteArray box = '<' + item.mid(lt + 1, gt - lt - 1).trimmed().toUtf8() + '>';
    if (name.isEmpty())
        return box;
    if (!isAscii(name)) {
        const QByteArray phrase = encodedWord(name);
        return phrase + (phrase.size() + 1 + box.size() > 76 ? "\r\n " : " ") + box;
    }
    static const QRegularExpression specials(QStringLiteral("[()<>\\[\\]:;@\\\\,.\"]"));
    return (name.contains(specials) ? quoted(name) : name.toLatin1()) + ' ' + box;
}

// An address header's value: its mailboxes, one per line when they do not
// fit on one.
QByteArray addressHeader(const QString& list)
{
    QByteArrayList boxes;
    qsizetype length = 0;
    for (const QString& item : addressItems(list)) {
        boxes << mailboxHeader(item);
        length += boxes.last().size() + 2;
    }
    return boxes.join(length > 70 ? ",\r\n " : ", ");
}

QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return raw.toHex();
}

} // namespace

QStringList mailboxes(const QString& recipients)
{
    QStringList out;
    for (QString item : addressItems(recipients)) {
        const qsizetype lt = item.indexOf(QLatin1Char('<'));
        const qsizetype gt = item.lastIndexOf(QLatin1Char('>'));
        if (lt >= 0 && gt > lt)
            item = item.mid(lt + 1, gt - lt - 1).trimmed();
        if (!item.isEmpty())
            out << item;
    }
    return out;
}

MailMessage::MailMessage(const QString& from, const QString& to, const QDateTime& date)
{
    const QStringList fromBoxes = mailboxes(from);
    QString domain = fromBoxes.isEmpty() ? QString() : fromBoxes.first().section(QLatin1Char('@'), 1).trimmed();
    if (domain.isEmpty() || !isAscii(domain))
        domain = QStringLiteral("localhost");
    boundary_ = "=_kv_" + randomHex(12);
    // Names in the address headers go as encoded words of the message's
    // character set: raw 8-bit bytes in a header are not a mail reader's.
    headers_ = "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n"
        + "From: " + addressHeader(from) + "\r\n"
        + "To: " + addressHeader(to) + "\r\n"
        + "Subject: \r\n"
        + "Message-ID: <" + date.toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() + '.' + randomHex(6) + '@' + domain.toLatin1() + ">\r\n"
        + "MIME-Version: 1.0\r\n";
}

void MailMessage::attach(const QString& path, const QString& fileName)
{
    files_.emplace_back(path, fileName);
    fileSizes_.push_back(QFileInfo(path).size());
    composed_ = false;
}

int MailMessage::attachments() const
{
    return int(files_.size());
}

qint64 MailMessage::base64Size(qint64 bytes)
{
    const qint64 chars = (bytes + 2) / 3 * 4;
    const qint64 lines = (chars + 75) / 76;
    return lines == 0 ? 0 : chars + 2 * (lines - 1); // CR LF between lines, none after the last
}

void MailMessage::compose()
{
    segments_.clear();
    static const QByteArray kText = "Content-Type: text/plain; charset=Windows-1251\r\n"
                                    "Content-Transfer-Encoding: 8bit\r\n";
    if (files_.empty()) {
        segments_.push_back({headers_ + kText + "\r\n", {}, 0});
    } else {
        segments_.push_back({headers_ + "Content-Type: multipart/mixed; boundary=\"" + boundary_ + "\"\r\n\r\n"
                                 + "--" + boundary_ + "\r\n" + kText + "\r\n",
                             {}, 0});
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const QByteArray name = quoted(files_[i].second);
            segments_.push_back({"\r\n--" + boundary_ + "\r\n"
                                     + "Content-Type: application/octet-stream; name=" + name + "\r\n"
                                     + "Content-Transfer-Encoding: base64\r\n"
                                     + "Content-Disposition: attachment; filename=" + name + "\r\n\r\n",
                                 {}, 0});
            segments_.push_back({{}, files_[i].first, fileSizes_[i]});
        }
        segments_.push_back({"\r\n--" + boundary_ + "--\r\n", {}, 0});
    }
    composed_ = true;
}

qint64 MailMessage::size()
{
    if (!composed_)
        compose();
    qint64 total = 0;
    for (const Segment& s : segments_)
        total += s.file.isEmpty() ? s.bytes.size() : base64Size(s.fileSize);
    return total;
}

void MailMessage::rewind()
{
    if (!composed_)
        compose();
    seg_ = 0;
    segPos_ = 0;
    file_.reset();
    encoded_.clear();
    encodedPos_ = 0;
    firstLine_ = true;
}

bool MailMessage::refill()
{
    QByteArray raw(kChunkBytes, Qt::Uninitialized);
    qint64 got = 0;
    while (got < kChunkBytes) {
        const qint64 n = file_->read(raw.data() + got, kChunkBytes - got);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += n;
    }
    raw.truncate(got);
    encoded_.clear();
    encodedPos_ = 0;
    const QByteArray b64 = raw.toBase64();
    encoded_.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < b64.size(); at += 76) {
        if (!firstLine_)
            encoded_ += "\r\n";
        firstLine_ = false;
        encoded_.append(b64.constData() + at, std::min<qsizetype>(76, b64.size() - at));
    }
    return true;
}

qint64 MailMessage::read(char* buf, qint64 max)
{
    if (!composed_)
        rewind();
    qint64 out = 0;
    while (out < max && seg_ < segments_.size()) {
        Segment& s = segments_[seg_];
        if (s.file.isEmpty()) {
            const qint64 n = std::min<qint64>(max - out, s.bytes.size() - segPos_);
            std::memcpy(buf + out, s.bytes.constData() + segPos_, std::size_t(n));
            out += n;
            segPos_ += n;
            if (segPos_ == s.bytes.size()) {
                ++seg_;
                segPos_ = 0;
            }
            continue;
        }
        if (!file_) {
            file_ = std::make_unique<QFile>(s.file);
            if (!file_->open(QIODevice::ReadOnly))
                return -1;
            firstLine_ = true;
            encoded_.clear();
            encodedPos_ = 0;
        }
        if (encodedPos_ == encoded_.size()) {
            if (!refill())
                return -1;
            if (encoded_.isEmpty()) { // the file is done
                file_.reset();
                ++seg_;
                continue;
            }
        }
        const qint64 n = std::min<qint64>(max - out, encoded_.size() - encodedPos_);
        std::memcpy(buf + out, encoded_.constData() + encodedPos_, std::size_t(n));
        out += n;
        encodedPos_ += n;
    }
    return out;
}

QByteArray MailMessage::toBytes()
{
    rewind();
    QByteArray all;
    char buf[65536];
    for (;;) {
        const qint64 n = read(buf, sizeof buf);
        if (n <= 0)
            break;
        all.append(buf, n);
    }
    rewind();
    return all;
}

} // namespace kv::calendar
