#include "SyncPlan.h"

#include "calendar/core/FieldRegistry.h"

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
        f.endDate = registry.readString(section, u"EndDate", date);
        f.endTime = registry.readString(section, u"EndTime", time);
        f.lastSync = registry.readString(section, u"Sync", QString());
        if (!f.lastSync.isEmpty()) {
            const auto sent = calendar::parseStamp(f.lastSync);
            const auto worked = calendar::parseStamp(QString(f.endDate + QLatin1Char(' ') + f.endTime));
            if (sent && worked && *worked <= *sent)
                continue;
        }
        out.push_back(std::move(f));
    }
    return out;
}

} // namespace kv::sync
