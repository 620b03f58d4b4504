#include "KmlDocument.h"

#include "common/NumberForm.h"

#include "ExportError.h"
#include "calendar/core/TrackText.h"

#include <QFile>

#include <cstring>
#include <unistd.h>

namespace kv::calendar {
namespace {
constexpr std::size_t kBuffer = std::size_t(1) << 20; // bytes gathered per write
constexpr std::string_view kCrLf = "\r\n";

QString cannotWrite(const QString& path)
{
    return QStringLiteral("Не удалось записать файл %1").arg(path);
}
} // namespace

KmlDocument::KmlDocument(const QString& path)
    : path_(path)
    , temp_(path + QStringLiteral(".%1.tmp").arg(::getpid()))
{
    file_ = std::fopen(QFile::encodeName(temp_).constData(), "wb");
    if (!file_)
        throw ExportError(cannotWrite(path_));
    buf_.resize(kBuffer);
}

KmlDocument::~KmlDocument()
{
    if (file_) {
        std::fclose(file_);
        QFile::remove(temp_);
    }
}

void KmlDocument::flushBuffer()
{
    if (used_ > 0 && std::fwrite(buf_.data(), 1, used_, file_) != used_)
        failed_ = true;
    used_ = 0;
}

void KmlDocument::put(std::string_view text)
{
    if (buf_.size() - used_ < text.size()) {
        flushBuffer();
        if (text.size() > buf_.size()) {
            if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
                failed_ = true;
            return;
        }
    }
    std::memcpy(buf_.data() + used_, text.data(), text.size());
    used_ += text.size();
}

void KmlDocument::line(int blanks, std::string_view text)
{
    static constexpr std::string_view kBlanks = "                ";
    put(kBlanks.substr(0, std::size_t(blanks)));
    put(text);
    put(kCrLf);
}

void KmlDocument::begin()
{
    line(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    line(0, R"(<kml xmlns="http://earth.google.com/kml/2.2">)");
    line(2, "<Document>");
}

void KmlDocument::beginPlacemark(int indentName, const QString& name, const QString& description)
{
    line(6, "<Placemark>");
    const QByteArray n = "<name>" + name.toUtf8() + "</name>";
    line(indentName, std::string_view(n.constData(), std::size_t(n.size())));
    const QByteArray d = "<description>" + description.toUtf8() + "</description>";
    line(8, std::string_view(d.constData(), std::size_t(d.size())));
    line(8, "<Polygon>");
    line(10, "<outerBoundaryIs>");
    line(12, "<LinearRing>");
    line(14, "<extrude>1</extrude>");
    line(14, "<coordinates>");
}

void KmlDocument::coordinate(double lon, double lat, std::string_view alt)
{
    char text[112];
    int n = kv::formatGeneralTo(text, lon, '.');
    text[n++] = ',';
    n += kv::formatGeneralTo(text + n, lat, '.');
    text[n++] = ',';
    put(std::string_view(text, std::size_t(n)));
    put(alt);
    put(" ");
}

void KmlDocument::endPlacemark()
{
    line(14, "</coordinates>");
    line(12, "</LinearRing>");
    line(10, "</outerBoundaryIs>");
    line(8, "</Polygon>");
    line(6, "</Placemark>");
}

void KmlDocument::finish()
{
    line(2, "</Document>");
    line(0, "</kml>");
    flushBuffer();
    std::FILE* f = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    if (failed_ || !flushed || !closed) {
        QFile::remove(temp_);
        throw ExportError(cannotWrite(path_));
    }
    // The complete document takes the old one's place in one step.
    if (std::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(path_).constData()) != 0) {
        QFile::remove(temp_);
        throw ExportError(cannotWrite(path_));
    }
}

} // namespace kv::calendar
