#pragma once
// The two requests of an upload read into data: the name a file comes
// under (/trek_addFile.php) and the record that follows it
// (/trek_addWork.php), each checked before anything of it is stored.
#include "common/wire/UploadWire.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

#include <optional>
#include <string>

namespace kv::office {

struct UnitId {
    QString val;
    QString num;
};

// The record of one uploaded file.
struct FileRecord {
    UnitId unit;
    QString file;                             // name under which the bytes came
    wire::FileKind kind = wire::FileKind::Strips;
    int k = 0;                                // measurement number (Measurement), else 0
    int number = 0;                           // the field's number on the unit
    QString name;                             // field name as sent (blanks as "_")
    QString dateBegin;                        // "dd.mm.yyyy h:mm:ss" as sent
    QString dateEnd;
    std::int64_t beganAt = 0;                 // dateBegin in the office's time zone, ms since 1970
    std::optional<std::int64_t> endedAt;      // dateEnd; nothing when the unit sent none
    QString areaText;                         // as sent
    double areaM2 = 0;
};

// The name of an uploaded file, from the multipart's file name: UTF-8, no
// folder, no control character, a track (.txt) or a KML document (.kml).
// Throws std::invalid_argument with the reason.
QString uploadedFileName(const std::string& bytes);

// The unit a file's name begins with ("val_num_..."), when neither holds
// a "_" of its own; nothing when the name does not begin so.
std::optional<UnitId> unitOfFileName(const QString& fileName);

// The unit a record is of. Throws std::invalid_argument when val or num is
// empty.
UnitId recordUnit(const wire::WorkQuery& query);

// The whole record: the type, fileType and file name agree, the area is a
// number of square metres, the name carries the field's number (and the
// measurement's), the dates read as dates (the unit's local time, taken in
// zone). Throws std::invalid_argument with the reason.
FileRecord readFileRecord(const wire::WorkQuery& query, const QTimeZone& zone = QTimeZone::systemTimeZone());

// A date the calendar sends, "dd.mm.yyyy h:mm:ss" (the time may be missing:
// the first field of a unit has none, and then the day's start counts), as
// ms since 1970 in zone. Nothing for a blank text (an end not yet known).
// Throws std::invalid_argument when it is not a date.
std::optional<std::int64_t> readRecordTime(const QString& text, const QTimeZone& zone);

} // namespace kv::office
