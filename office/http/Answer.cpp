/*
 * Sends answer bodies, compressing those built for one request when the browser accepts it.
 * acceptsEncoding reads Accept-Encoding, and sendAnswer uses it to try Brotli first, then gzip.
 * The body goes out plain when it is small, when the request asks for a Range, or when compression
 * gives nothing. sendBytes hands ready bytes to the library through a provider of known length.
 */
#include "office/http/Answer.h"

#include "office/web/StaticFiles.h"

#include <QString>
#include <QStringList>

namespace kv::office {

bool acceptsEncoding(const httplib::Request& req, std::string_view coding)
{
    // Items are split on commas and their parameters on semicolons. For "gzip;q=0, br", the coding
    // "br" matches the second item and is taken, while "gzip" is refused by its q=0.
    for (const QString& item : QString::fromStdString(req.get_header_value("Accept-Encoding")).split(u',')) {
        const QStringList parts = item.split(u';');
        if (parts[0].trimmed().compare(QLatin1String(coding.data(), qsizetype(coding.size())), Qt::CaseInsensitive) != 0)
            continue;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString p = parts[i].trimmed();
            // A q value that is not a number reads as 0, so "q=x" refuses the coding just as "q=0"
            // does.
            if (p.startsWith(QStringLiteral("q=")) && p.mid(2).toDouble() <= 0)
                return false;
        }
        return true;
    }
    return false;
}

void sendBytes(httplib::Response& res, const QByteArray& bytes, const std::string& type)
{
    // The lambda holds its own copy of the array, so the bytes stay alive until the library has
    // written every slice it asks for by offset and length.
    res.set_content_provider(std::size_t(bytes.size()), type, [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(bytes.constData() + offset, length);
    });
}

void sendAnswer(const httplib::Request& req, httplib::Response& res, const std::string& body, const std::string& type)
{
    constexpr std::size_t kWorthIt = 1024; // below this, the coding's own bytes eat the gain
    if (body.size() < kWorthIt || req.has_header("Range"))
        return res.set_content(body, type);
    res.set_header("Vary", "Accept-Encoding");
    // fromRawData does not copy, so this view is valid only while body lives, which covers this
    // call.
    const QByteArray plain = QByteArray::fromRawData(body.data(), qsizetype(body.size()));
    QByteArray packed;
    const char* coding = nullptr;
    if (acceptsEncoding(req, "br")) {
        packed = brotliOf(plain, kBrotliPerAnswer);
        coding = "br";
    } else if (acceptsEncoding(req, "gzip")) {
        packed = gzipOf(plain, kGzipPerAnswer);
        coding = "gzip";
    }
    // An empty result means compression gave nothing, and the plain body is sent instead.
    if (!coding || packed.isEmpty())
        return res.set_content(body, type);
    res.set_header("Content-Encoding", coding);
    sendBytes(res, packed, type);
}

} // namespace kv::office
