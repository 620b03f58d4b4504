#pragma once
// The office's users and their sessions as the database keeps them: a
// password only as its hash, a session and a trusted browser only by the
// hash of their token (all made in office/auth); what each user may do
// (role) and see (the units).
#include "office/store/Database.h"
#include "office/store/UnitScope.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kv::office {

struct StoredUser {
    std::int64_t id = 0;
    QString name;
    QString passwordHash;
    QString role; // "admin", "manager" or "viewer"
    UnitScope units;
    std::int64_t created = 0; // ms since 1970 UTC
};

struct StoredSession {
    QString tokenHash; // also the session's name on the page
    std::int64_t userId = 0;
    QString userName;
    std::int64_t created = 0, expires = 0; // ms since 1970 UTC
    QString address, agent;                // where it was opened
};

// A change that would leave the office without an administrator.
class LastAdminError : public std::runtime_error {
public:
    LastAdminError()
        : std::runtime_error("the last administrator stays an administrator")
    {
    }
};

class UserStore {
public:
    explicit UserStore(Database& db);

    // Adds the user with role (default "admin"), or gives an existing one
    // the new hash (and role, when given) and ends its sessions.
    void setPasswordHash(const QString& name, const QString& hash, const std::optional<QString>& role = std::nullopt);
    // Adds a user; nothing when the name is taken.
    std::optional<std::int64_t> addUser(const QString& name, const QString& hash, const QString& role, const UnitScope& units);
    std::optional<StoredUser> user(const QString& name);
    std::optional<StoredUser> user(std::int64_t id);
    std::vector<StoredUser> users();

    // Each ends nothing but what it says; a new password ends the user's
    // sessions. False when there is no such user. Throws LastAdminError.
    bool setPasswordHash(std::int64_t id, const QString& hash);
    bool setRole(std::int64_t id, const QString& role);
    bool setUnits(std::int64_t id, const UnitScope& units);
    // Removes the user with its sessions and trusted browsers.
    bool removeUser(std::int64_t id);

    // A session of user until expires (ms since 1970 UTC); the expired ones go.
    void openSession(const QString& tokenHash, std::int64_t user, std::int64_t now, std::int64_t expires, const QString& address,
                     const QString& agent);
    // The user of a session that has not expired by now.
    std::optional<StoredUser> sessionUser(const QString& tokenHash, std::int64_t now);
    // The live sessions, newest first: of one user, or of all.
    std::vector<StoredSession> sessions(std::int64_t now, std::optional<std::int64_t> user = std::nullopt);
    // Ends the session; of that user only, when given. False when none ended.
    bool closeSession(const QString& tokenHash, std::optional<std::int64_t> user = std::nullopt);

    // A browser that logged in as user.
    void trustDevice(const QString& tokenHash, std::int64_t user, std::int64_t now);
    // The name of the user a browser logged in as since the time given.
    std::optional<QString> deviceUser(const QString& tokenHash, std::int64_t since);

private:
    Database& db_;
};

} // namespace kv::office
