#pragma once
// The mark of a sent field: [n] Sync in the registry, which makes the list
// show the field as sent.
#include <QString>

namespace kv::calendar {

// [Fields] Current of the registry as a field number's text (empty when
// missing or blank; a text that is no number reads as field 0, as in the
// field-work program).
QString currentFieldText();

// Writes [n] Sync = date + " " + time, both from one reading of the clock
// (so a send across midnight cannot pair a new date with an old time), and
// beside it [n] SyncTrack = trackMark, the mark of the track the sent files
// were made from (calendar/core/TrackMark.h), in the same save. An empty
// trackMark (nothing of the track was sent) leaves SyncTrack as it was.
// Throws kv::IniWriteError when the registry cannot be written.
void stampSync(const QString& n, const QString& trackMark);

} // namespace kv::calendar
