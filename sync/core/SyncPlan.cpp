/*
 * Builds the send list from the field numbers FieldRegistry gives for [Fields] Count. Hidden
 * fields are skipped, and so is a sent field whose stored track mark still matches its track, or
 * whose track is gone.
 */
#include "SyncPlan.h"

#include "calendar/core/CalendarPaths.h"
#include "calendar/core/FieldRegistry.h"
#include "calendar/core/TrackMark.h"

namespace kv::sync {

std::vector<SyncField> fieldsToSend(const IniDocument& registry)
{
    using calendar::FieldRegistry;
    std::vector<SyncField> out;
    const int count = registry.readInteger(u"Fields", u"Count", 0);
    for (const int n : FieldRegistry::fieldNumbers(registry, count)) {
        if (!FieldRegistry::isVisible(registry, n))
            continue;
        const QString section = QString::number(n);
        SyncField f;
        f.number = n;
        f.name = registry.readString(section, u"Name", QString());
        const QString date = registry.readString(section, u"Date", QString());
        const QString time = registry.readString(section, u"Time", QString());
        // EndDate and EndTime fall back to the start Date and Time, so a field that was never
        // worked shows its start.
        f.endDate = registry.readString(section, u"EndDate", date);
        f.endTime = registry.readString(section, u"EndTime", time);
        f.lastSync = registry.readString(section, u"Sync", QString());
        // Only a field with both a Sync and a stored SyncTrack can be skipped; an empty value in
        // either keeps the field in the list.
        if (!f.lastSync.trimmed().isEmpty()) {
            const QString sentWith = registry.readString(section, u"SyncTrack", QString());
            if (!sentWith.isEmpty()) {
                const std::optional<QString> now = calendar::trackMark(calendar::trackPath(n));
                if (!now || *now == sentWith)
                    continue;
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace kv::sync
