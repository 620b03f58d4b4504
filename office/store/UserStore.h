#pragma once
// The office's users and their sessions as the database keeps them: a
// password only as its hash, a session only by the hash of its token (both
// made in office/auth).
#include "office/store/Database.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kv::office {

struct StoredUser {
    std::int64_t id = 0;
    QString passwordHash;
};

class UserStore {
public:
    explicit UserStore(Database& db);

    // Adds the user, or gives an existing one the new hash and ends its sessions.
    void setPasswordHash(const QString& name, const QString& hash);
    std::optional<StoredUser> user(const QString& name);

    // A session of user until expires (ms since 1970 UTC); the expired ones go.
    void openSession(const QString& tokenHash, std::int64_t user, std::int64_t now, std::int64_t expires);
    // The user's name of a session that has not expired by now.
    std::optional<QString> sessionUser(const QString& tokenHash, std::int64_t now);
    void closeSession(const QString& tokenHash);

private:
    Database& db_;
};

} // namespace kv::office
