#pragma once
// The office's users and their sessions. Passwords are kept only as
// libsodium's memory-hard hash (Argon2id); a session is a random token held
// by the browser in a cookie, of which the database keeps only a hash, so a
// copy of the database opens no session.
#include "office/store/UserStore.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kv::office {

struct Session {
    QString token;         // the cookie's value; only the browser keeps it
    std::int64_t expires;  // ms since 1970 UTC
};

class Accounts {
public:
    explicit Accounts(Database& db);

    // Adds the user or gives an existing one a new password (which ends the
    // user's sessions). Throws std::invalid_argument for an empty name or a
    // password shorter than kMinPasswordLength.
    void setUser(const QString& name, const QString& password);

    // The user's id when the password is right.
    std::optional<std::int64_t> check(const QString& name, const QString& password);

    // A new session of user that lasts lifetimeMs.
    Session open(std::int64_t user, std::int64_t lifetimeMs);
    // The user of a live session.
    std::optional<QString> userOf(const QString& token);
    void close(const QString& token);

    static constexpr int kMinPasswordLength = 8;

private:
    UserStore users_;
};

// The session token from a Cookie header, empty without one.
QString sessionCookie(const std::string& cookieHeader);
inline constexpr const char* kSessionCookieName = "kvoffice_session";

} // namespace kv::office
