#pragma once
// The office's users, what each may do and see, and their sessions.
// Passwords are kept only as libsodium's memory-hard hash (Argon2id); a
// session is a random token held by the browser in a cookie, of which the
// database keeps only a hash, so a copy of the database opens no session.
//
// Roles: an admin does everything (users, their rights, the units' keys)
// and sees every unit; a manager reads and makes the page's own changes; a
// viewer only reads. A manager or viewer may be limited to some units.
#include "office/store/UserStore.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kv::office {

enum class Role { Admin, Manager, Viewer };
std::optional<Role> roleNamed(const QString& name); // "admin", "manager", "viewer"
QString roleName(Role role);

// Who is asking, from a live session: every page, API path and query of
// data filters by units (see UnitScope).
struct Viewer {
    std::int64_t userId = 0;
    QString name;
    Role role = Role::Viewer;
    UnitScope units; // every unit for an admin
    QString session; // the session's name (its token's hash)

    bool isAdmin() const { return role == Role::Admin; }
    bool mayChange() const { return role != Role::Viewer; }
    bool sees(std::int64_t unit) const { return units.sees(unit); }
};

struct Session {
    QString token;         // the cookie's value; only the browser keeps it
    std::int64_t expires;  // ms since 1970 UTC
};

class Accounts {
public:
    explicit Accounts(Database& db);

    // Adds the user (an admin unless role says otherwise) or gives an
    // existing one a new password (which ends the user's sessions) and the
    // role given. Throws std::invalid_argument for an empty name or a
    // password shorter than kMinPasswordLength.
    void setUser(const QString& name, const QString& password, std::optional<Role> role = std::nullopt);

    // The user's id when the password is right.
    std::optional<std::int64_t> check(const QString& name, const QString& password);

    // A new session of user that lasts lifetimeMs.
    Session open(std::int64_t user, std::int64_t lifetimeMs, const QString& address = {}, const QString& agent = {});
    // The user of a live session.
    std::optional<Viewer> viewer(const QString& token);
    void close(const QString& token);

    // What an admin does on the page. Throw std::invalid_argument for a bad
    // name or password, LastAdminError for a change that leaves no admin.
    std::vector<StoredUser> users();
    std::optional<std::int64_t> addUser(const QString& name, const QString& password, Role role, const UnitScope& units);
    bool resetPassword(std::int64_t user, const QString& password);
    bool setRole(std::int64_t user, Role role);
    bool setUnits(std::int64_t user, const UnitScope& units);
    bool removeUser(std::int64_t user);

    // The live sessions the viewer may see (an admin: all; others: their
    // own), and ending one of them.
    std::vector<StoredSession> sessions(const Viewer& viewer);
    bool endSession(const Viewer& viewer, const QString& session);

    // A browser that has logged in as user: a token for it to keep, and the
    // name of the user of such a token (for a year after it was given).
    QString trustDevice(std::int64_t user);
    std::optional<QString> deviceUser(const QString& token);

    // The hash under which a token (of a session or a browser) is kept.
    static QString tokenHash(const QString& token);

    static constexpr int kMinPasswordLength = 8;
    static constexpr std::int64_t kDeviceLifetimeMs = 365LL * 24 * 3600 * 1000;

private:
    QString hashPassword(const QString& password) const;
    static void checkName(const QString& name);

    UserStore users_;
};

// A cookie's value from a Cookie header, empty without one.
QString cookieValue(const std::string& cookieHeader, const char* name);
inline constexpr const char* kSessionCookieName = "kvoffice_session";
inline constexpr const char* kDeviceCookieName = "kvoffice_device";
inline QString sessionCookie(const std::string& cookieHeader) { return cookieValue(cookieHeader, kSessionCookieName); }

} // namespace kv::office
