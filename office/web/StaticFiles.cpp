/*
 * Builds, once at construction, a name-to-bytes table of the static files the web server sends. It
 * holds the built-in files except pages, Leaflet's script and style, and Leaflet's PNG images.
 * Each script and style is stored twice: under its plain name, and as a copy flagged versioned
 * under a name holding 10 hex digits of its SHA-256. versionOf_ maps the plain name to that
 * versioned name. find serves both names, and page rewrites the references in a page's HTML
 * through versionedPath. gzipOf and brotliOf compress in a single call into a buffer sized by the
 * library's worst-case bound.
 */
#include "office/web/StaticFiles.h"

#include "office/web/WebFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <brotli/encode.h>
#include <zlib.h>

namespace kv::office {
namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A compressed copy that Debian's package ships beside a file (leaflet.min.js.gz),
// when it is not older than the file.
QByteArray shippedCopy(const QString& path, const char* suffix)
{
    // A shipped copy older than the file is ignored, so an updated file is never served with stale
    // compressed bytes; the callers then compress it themselves.
    const QFileInfo plain(path), packed(path + QLatin1String(suffix));
    if (!packed.exists() || packed.lastModified() < plain.lastModified())
        return {};
    return readFile(packed.filePath());
}

// "common.js" -> "common.1a2b3c4d.js"
std::string versionedName(const std::string& name, const QByteArray& content)
{
    // The hash goes before the last dot: "common.js" becomes "common." + 10 hex digits + ".js".
    const std::size_t dot = name.rfind('.');
    const std::string hash = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().left(10).toStdString();
    return name.substr(0, dot) + '.' + hash + name.substr(dot);
}

} // namespace

QByteArray gzipOf(const QByteArray& bytes, int level)
{
    z_stream z{};
    // 15 + 16: a gzip header and trailer rather than zlib's.
    if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound is the largest output possible, so one deflate call with Z_FINISH must finish
    // the stream; any other result returns empty bytes.
    QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int r = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (r != Z_STREAM_END)
        return {};
    out.resize(qsizetype(z.total_out));
    return out;
}

QByteArray brotliOf(const QByteArray& bytes, int quality)
{
    // size goes in as the buffer's capacity and comes back as the compressed length, which trims
    // out below.
    std::size_t size = BrotliEncoderMaxCompressedSize(std::size_t(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, std::size_t(bytes.size()),
                               reinterpret_cast<const std::uint8_t*>(bytes.constData()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return {};
    out.resize(qsizetype(size));
    return out;
}

StaticFiles::StaticFiles(const QString& leafletDir)
{
    // Pages are left out: they are sent through page(), which rewrites their references.
    for (const QString& name : webFileNames())
        if (!name.endsWith(u".html"))
            add(name.toStdString(), webFile(name), true);

    // Leaflet: the package's minified copy where there is one, with the
    // compressed copies it ships; compressed here otherwise.
    const QDir leaflet(leafletDir);
    for (const auto& [served, candidates] :
         std::initializer_list<std::pair<const char*, QStringList>>{{"leaflet/leaflet.js", {QStringLiteral("leaflet.min.js"), QStringLiteral("leaflet.js")}},
                                                                   {"leaflet/leaflet.css", {QStringLiteral("leaflet.min.css"), QStringLiteral("leaflet.css")}}}) {
        // Candidates are tried in order and the first that exists wins (break below), so
        // leaflet.min.js is preferred over leaflet.js. If neither exists, nothing is served under
        // that name.
        for (const QString& candidate : candidates) {
            const QString path = leaflet.filePath(candidate);
            if (!QFileInfo::exists(path))
                continue;
            const QByteArray content = readFile(path);
            auto file = std::make_shared<StaticFile>();
            file->plain = content;
            file->gzip = shippedCopy(path, ".gz");
            file->brotli = shippedCopy(path, ".brotli");
            if (file->gzip.isEmpty())
                file->gzip = gzipOf(content);
            if (file->brotli.isEmpty())
                file->brotli = brotliOf(content);
            file->type = mimeOf(QString::fromLatin1(served));
            files_[served] = file;
            const std::string versioned = versionedName(served, content);
            // The versioned entry is its own StaticFile with versioned set, so the plain name
            // keeps versioned false.
            auto copy = std::make_shared<StaticFile>(*file);
            copy->versioned = true;
            files_[versioned] = copy;
            versionOf_[served] = versioned;
            break;
        }
    }
    // The pictures the style refers to by their own names.
    for (const QFileInfo& image : QDir(leaflet.filePath(QStringLiteral("images"))).entryInfoList({QStringLiteral("*.png")}, QDir::Files)) {
        // Images are neither compressed nor versioned, since the style refers to them by their own
        // names.
        auto file = std::make_shared<StaticFile>();
        file->plain = readFile(image.filePath());
        file->type = mimeOf(image.fileName());
        files_["leaflet/images/" + image.fileName().toStdString()] = file;
    }
}

void StaticFiles::add(const std::string& name, const QByteArray& content, bool compress)
{
    auto file = std::make_shared<StaticFile>();
    file->plain = content;
    if (compress) {
        file->gzip = gzipOf(content);
        file->brotli = brotliOf(content);
    }
    file->type = mimeOf(QString::fromStdString(name));
    files_[name] = file;
    const std::string versioned = versionedName(name, content);
    auto copy = std::make_shared<StaticFile>(*file);
    copy->versioned = true;
    files_[versioned] = copy;
    versionOf_[name] = versioned;
}

const StaticFile* StaticFiles::find(const std::string& name) const
{
    const auto it = files_.find(name);
    // The returned pointer stays valid while this object lives, since files_ is never changed
    // after construction.
    return it == files_.end() ? nullptr : it->second.get();
}

std::string StaticFiles::versionedPath(const std::string& name) const
{
    const auto it = versionOf_.find(name);
    // A name with no versioned form, such as an image or an unknown one, keeps its plain name
    // under /static/.
    return "/static/" + (it == versionOf_.end() ? name : it->second);
}

QByteArray StaticFiles::page(const QString& name) const
{
    QByteArray html = webFile(name);
    static const QRegularExpression reference(QStringLiteral("\"/static/([A-Za-z0-9_/.-]+)\""));
    QString text = QString::fromUtf8(html);
    QString out;
    qsizetype at = 0;
    // Only the captured path is replaced, and the text around it is copied through. The leading
    // "/static/" is dropped from versionedPath's result (8 characters), since the matched text
    // already holds it.
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(at, m.capturedStart(1) - at);
        const std::string path = versionedPath(m.captured(1).toStdString());
        out += QString::fromStdString(path).mid(int(sizeof("/static/") - 1));
        at = m.capturedEnd(1);
    }
    out += QStringView(text).mid(at);
    return out.toUtf8();
}

} // namespace kv::office
