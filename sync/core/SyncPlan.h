#pragma once
// Which fields the synchronisation sends: every visible field that was
// never sent, or whose last processing (EndDate, EndTime) is later than its
// last sending (Sync).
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

// The fields to send, ascending number. A Sync or an end that cannot be
// read as a date and time counts as not sent: sending again is harmless,
// leaving a field out loses it for the office.
std::vector<SyncField> fieldsToSend(const IniDocument& registry);

} // namespace kv::sync
