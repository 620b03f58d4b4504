#pragma once
// Which fields the synchronisation sends: every visible field that was
// never sent, or whose track is no longer the one it was sent with. The
// field itself tells: the mark of its track stored beside Sync when it was
// sent (SyncTrack) against the track now. No clock is compared: Sync is the
// unit's clock, EndDate and EndTime the receiver's plus TimeShift, and the
// two need not agree.
#include "common/IniFile.h"

#include <QString>
#include <vector>

namespace kv::sync {

struct SyncField {
    int number = 0;
    QString name;
    QString endDate, endTime; // last processing; the start when never worked
    QString lastSync;         // empty when never sent
};

// The fields to send, ascending number; their tracks are found below the
// current directory. A field sent without a mark (by a version that stored
// none) counts as changed: sending again is harmless, leaving a field out
// loses it for the office. A sent field whose track is gone has nothing new.
std::vector<SyncField> fieldsToSend(const IniDocument& registry);

} // namespace kv::sync
