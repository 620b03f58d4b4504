#pragma once
// What a field's track was when it was sent, stored beside Sync in the
// registry (SyncTrack), so that the synchronisation can tell a field worked
// on since from one left alone by the field itself, whatever the clocks say.
//
// The mark is the length of the track's whole records (the file without a
// torn last record and without the blanks or zeros a power cut may leave at
// its end) and a digest of their last 64 KiB. kvWork only ever appends to a
// track, so work adds to the length; the digest tells a track put back
// from elsewhere. Reading the mark costs one read at the end of the file.
#include <QString>

#include <optional>

namespace kv::calendar {

// The mark of the track file at path as text ("<bytes>:<hex digest>"), or
// nothing when the file is missing or cannot be read.
std::optional<QString> trackMark(const QString& path);

} // namespace kv::calendar
