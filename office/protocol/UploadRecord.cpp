/*
 * Checks the two requests of an upload before anything is stored. The multipart file name must be
 * strict UTF-8, a bare name with no folder or control character, and of a known document kind. A
 * work record becomes a FileRecord only after several checks: the unit has val and num with no
 * NUL, the dates read in the given zone, and the type, fileType and name's extension agree. The
 * area must also be a non-negative number, and the name must yield the field and measurement
 * numbers. Any failure throws std::invalid_argument naming the field at fault.
 */
#include "office/protocol/UploadRecord.h"

#include "common/DateForm.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QStringList>

#include <cmath>
#include <stdexcept>

namespace kv::office {
namespace {

// A file name as a unit gives it: no folder, no control character.
bool plainFileName(const QString& name)
{
    // The length limit is 255, and the names "." and ".." are refused so a name can never point at
    // a folder.
    if (name.isEmpty() || name.size() > 255 || name == u"." || name == u"..")
        return false;
    for (const QChar c : name)
        if (c < QChar(0x20) || c == u'/' || c == u'\\' || c == QChar(0x7F))
            return false;
    return true;
}

} // namespace

QString uploadedFileName(const std::string& bytes)
{
    // With hasError, an invalid byte sequence refuses the name instead of letting it through as a
    // replacement character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (utf8.hasError() || !plainFileName(name))
        throw std::invalid_argument("the file name is not a plain UTF-8 file name");
    if (!wire::documentKindOfName(name))
        throw std::invalid_argument("the file is neither a track (.txt) nor a KML document (.kml)");
    return name;
}

std::optional<UnitId> unitOfFileName(const QString& fileName)
{
    // For example, "12_345_7_x.kml" splits into four parts and gives the unit {"12", "345"}. A
    // name with fewer than four parts gives nothing.
    const QStringList parts = fileName.split(u'_');
    if (parts.size() < 4 || parts[0].isEmpty() || parts[1].isEmpty())
        return std::nullopt;
    return UnitId{parts[0], parts[1]};
}

UnitId recordUnit(const wire::WorkQuery& q)
{
    // Emptiness is checked before the NUL scan, so an empty val or num reports that reason first.
    if (q.val.isEmpty() || q.num.isEmpty())
        throw std::invalid_argument("empty val or num");
    // A NUL (%00) is in no text a unit sends; the database would refuse it.
    for (const QString* v : {&q.file, &q.type, &q.fileType, &q.name, &q.val, &q.num, &q.date_begin, &q.date_end, &q.area})
        if (v->contains(QChar(0)))
            throw std::invalid_argument("a NUL character in the record");
    return {q.val, q.num};
}

std::optional<std::int64_t> readRecordTime(const QString& text, const QTimeZone& zone)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const qsizetype blank = t.indexOf(u' ');
    const auto date = parseDate(blank < 0 ? QStringView(t) : QStringView(t).left(blank));
    // With no blank, only a date was sent, and the time counts as midnight of that day.
    const auto time = blank < 0 ? std::optional<QTime>(QTime(0, 0)) : parseTime(QStringView(t).mid(blank + 1));
    if (!date || !time)
        throw std::invalid_argument("not a date dd.mm.yyyy h:mm:ss: " + t.left(40).toStdString());
    return QDateTime(*date, *time, zone).toMSecsSinceEpoch();
}

FileRecord readFileRecord(const wire::WorkQuery& q, const QTimeZone& zone)
{
    FileRecord r;
    r.unit = recordUnit(q);
    r.file = q.file;
    r.name = q.name;
    r.dateBegin = q.date_begin;
    r.dateEnd = q.date_end;
    r.areaText = q.area;
    // Rethrows with the field's key in front, so the reason reads "date_begin is not a date ...".
    const auto date = [&](const char* key, const QString& text) {
        try {
            return readRecordTime(text, zone);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(std::string(key) + " is " + e.what());
        }
    };
    const auto began = date("date_begin", r.dateBegin);
    // A start is required, but a blank end is kept as empty endedAt.
    if (!began)
        throw std::invalid_argument("date_begin is empty");
    r.beganAt = *began;
    r.endedAt = date("date_end", r.dateEnd);

    bool okType = false;
    // If type is not an integer, okType is false; an integer with no file kind gives an empty
    // kind. Both refuse the record.
    const auto kind = wire::fileKindOf(q.type.toInt(&okType));
    if (!okType || !kind)
        throw std::invalid_argument("type is not -1, 0 or 1");
    r.kind = *kind;
    if (q.fileType != wire::fileTypeOf(r.kind) || wire::documentKindOfName(r.file) != wire::documentKindOf(r.kind))
        throw std::invalid_argument("type, fileType and the file name do not agree");
    bool okArea = false;
    // A comma is taken as the decimal point, so "12,5" reads as 12.5; areaText keeps the text as
    // it was sent.
    r.areaM2 = QString(r.areaText).replace(u',', u'.').toDouble(&okArea);
    if (!okArea || !std::isfinite(r.areaM2) || r.areaM2 < 0)
        throw std::invalid_argument("area is not a number of square metres");

    // The name is read against the record's own unit and kind, and it gives the field number and
    // the measurement number k.
    const wire::UploadName name = wire::readUploadFileName(r.file, r.unit.val, r.unit.num, r.kind);
    r.number = name.number;
    r.k = name.k;
    return r;
}

} // namespace kv::office
