#pragma once
// The names a farm's manager gives its units and fields, kept apart from
// what the units send: an upload never changes them.
#include "office/store/Database.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kv::office {

class DisplayNames {
public:
    explicit DisplayNames(Database& db);

    // name: the new name; nothing takes it away. False when there is no
    // such unit or field.
    bool setUnit(std::int64_t unitId, const std::optional<QString>& name);
    bool setField(std::int64_t fieldId, const std::optional<QString>& name);

private:
    bool set(const QString& table, std::int64_t id, const std::optional<QString>& name);
    Database& db_;
};

} // namespace kv::office
