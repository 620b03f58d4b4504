#pragma once
// The page's files as the server sends them: its own scripts and styles
// (minified when the program was built) and Leaflet's (the package's
// minified copy), each compressed with gzip and Brotli once, when the server
// starts, never per request. Every script and style is also reachable under
// a name that holds a hash of its content ("common.1a2b3c4d.js"), which the
// pages refer to: such a name never changes its content, so a browser may keep
// it for a year, and a new build of the program brings new names.
#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <string>

namespace kv::office {

struct StaticFile {
    QByteArray plain, gzip, brotli; // gzip and brotli empty when not worth it (images)
    std::string type;               // Content-Type
    bool versioned = false;         // the name holds the content's hash
};

class StaticFiles {
public:
    // leafletDir: Leaflet's files (leaflet.js or leaflet.min.js, leaflet.css,
    // images/). Reads and compresses everything.
    explicit StaticFiles(const QString& leafletDir);

    // A file by its path under /static/ ("common.js", "leaflet/leaflet.css",
    // "leaflet/images/layers.png", or a versioned name); nullptr when none.
    const StaticFile* find(const std::string& name) const;
    // A page with its references to /static/ files turned to their versioned names.
    QByteArray page(const QString& name) const;
    // The versioned path of a file ("/static/common.1a2b3c4d.js").
    std::string versionedPath(const std::string& name) const;

private:
    void add(const std::string& name, const QByteArray& content, bool compress);

    std::map<std::string, std::shared_ptr<const StaticFile>> files_;
    std::map<std::string, std::string> versionOf_; // plain name -> versioned name
};

// How hard to compress: the most for the files, compressed once at start;
// a quick setting for an answer made for one request, which the manager
// waits for (a day's route of 99 KB: 7.7 ms and 7.5 KB at 5, 144 ms and 6.1 KB at
// Brotli's most).
constexpr int kGzipOnce = 9, kGzipPerAnswer = 6;
constexpr int kBrotliOnce = 11, kBrotliPerAnswer = 5;

// The gzip and Brotli forms of bytes (empty when compression fails).
QByteArray gzipOf(const QByteArray& bytes, int level = kGzipOnce);
QByteArray brotliOf(const QByteArray& bytes, int quality = kBrotliOnce);

} // namespace kv::office
