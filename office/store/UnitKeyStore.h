#pragma once
// The units' keys as the database keeps them: only a hash of each (made in
// office/auth), on the unit's row.
#include "office/store/Database.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kv::office {

struct EnrolledUnit {
    std::int64_t id = 0;
    QString val, num;
};

class UnitKeyStore {
public:
    explicit UnitKeyStore(Database& db);

    // Gives the unit (added when it is new) the key of this hash, in place of
    // the one it had. Returns the unit.
    EnrolledUnit enrol(const QString& val, const QString& num, const QString& keyHash);
    // The unit whose key has this hash.
    std::optional<EnrolledUnit> unitOfKey(const QString& keyHash);
    // Whether the unit has a key (then it must send it).
    bool hasKey(const QString& val, const QString& num);

private:
    Database& db_;
};

} // namespace kv::office
