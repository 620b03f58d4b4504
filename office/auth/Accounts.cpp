#include "office/auth/Accounts.h"

#include <sodium.h>

#include <stdexcept>

namespace kv::office {
namespace {

void initSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

QString randomToken()
{
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
}

} // namespace

std::optional<Role> roleNamed(const QString& name)
{
    if (name == u"admin")
        return Role::Admin;
    if (name == u"manager")
        return Role::Manager;
    if (name == u"viewer")
        return Role::Viewer;
    return std::nullopt;
}

QString roleName(Role role)
{
    switch (role) {
    case Role::Admin:
        return QStringLiteral("admin");
    case Role::Manager:
        return QStringLiteral("manager");
    case Role::Viewer:
        break;
    }
    return QStringLiteral("viewer");
}

QString Accounts::tokenHash(const QString& token)
{
    const QByteArray bytes = token.toLatin1();
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()),
                       nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex());
}

Accounts::Accounts(Database& db)
    : users_(db)
{
    initSodium();
}

void Accounts::checkName(const QString& name)
{
    if (name.trimmed().isEmpty() || name != name.trimmed() || name.size() > 100)
        throw std::invalid_argument("a user name is needed, without blanks around it, of at most 100 characters");
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw std::invalid_argument("a user name has no control characters");
}

QString Accounts::hashPassword(const QString& password) const
{
    if (password.size() < kMinPasswordLength)
        throw std::invalid_argument("the password must have at least 8 characters");
    const QByteArray secret = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, secret.constData(), std::size_t(secret.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("not enough memory to hash the password");
    return QString::fromLatin1(hash);
}

void Accounts::setUser(const QString& name, const QString& password, std::optional<Role> role)
{
    checkName(name);
    users_.setPasswordHash(name, hashPassword(password), role ? std::optional(roleName(*role)) : std::nullopt);
}

std::optional<std::int64_t> Accounts::check(const QString& name, const QString& password)
{
    const auto user = users_.user(name);
    const QByteArray secret = password.toUtf8();
    if (!user) {
        // The same work as for a real user, so the answer's time does not
        // tell which names exist.
        static const QByteArray dummy = [] {
            char h[crypto_pwhash_STRBYTES];
            if (crypto_pwhash_str(h, "x", 1, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
                return QByteArray();
            return QByteArray(h);
        }();
        if (!dummy.isEmpty())
            (void)!crypto_pwhash_str_verify(dummy.constData(), secret.constData(), std::size_t(secret.size()));
        return std::nullopt;
    }
    const QByteArray hash = user->passwordHash.toLatin1();
    if (crypto_pwhash_str_verify(hash.constData(), secret.constData(), std::size_t(secret.size())) != 0)
        return std::nullopt;
    return user->id;
}

Session Accounts::open(std::int64_t user, std::int64_t lifetimeMs, const QString& address, const QString& agent)
{
    Session s;
    s.token = randomToken();
    const std::int64_t now = nowMs();
    s.expires = now + lifetimeMs;
    users_.openSession(tokenHash(s.token), user, now, s.expires, address.left(100), agent.left(200));
    return s;
}

std::optional<Viewer> Accounts::viewer(const QString& token)
{
    if (token.size() != 64)
        return std::nullopt;
    const QString hash = tokenHash(token);
    const auto user = users_.sessionUser(hash, nowMs());
    if (!user)
        return std::nullopt;
    Viewer v;
    v.userId = user->id;
    v.name = user->name;
    v.role = roleNamed(user->role).value_or(Role::Viewer);
    if (v.role != Role::Admin)
        v.units = user->units;
    v.session = hash;
    return v;
}

void Accounts::close(const QString& token)
{
    users_.closeSession(tokenHash(token));
}

std::vector<StoredUser> Accounts::users() { return users_.users(); }

std::optional<std::int64_t> Accounts::addUser(const QString& name, const QString& password, Role role, const UnitScope& units)
{
    checkName(name);
    return users_.addUser(name, hashPassword(password), roleName(role), units);
}

bool Accounts::resetPassword(std::int64_t user, const QString& password) { return users_.setPasswordHash(user, hashPassword(password)); }

bool Accounts::setRole(std::int64_t user, Role role) { return users_.setRole(user, roleName(role)); }

bool Accounts::setUnits(std::int64_t user, const UnitScope& units) { return users_.setUnits(user, units); }

bool Accounts::removeUser(std::int64_t user) { return users_.removeUser(user); }

std::vector<StoredSession> Accounts::sessions(const Viewer& viewer)
{
    return users_.sessions(nowMs(), viewer.isAdmin() ? std::nullopt : std::optional(viewer.userId));
}

bool Accounts::endSession(const Viewer& viewer, const QString& session)
{
    return users_.closeSession(session, viewer.isAdmin() ? std::nullopt : std::optional(viewer.userId));
}

QString Accounts::trustDevice(std::int64_t user)
{
    const QString token = randomToken();
    users_.trustDevice(tokenHash(token), user, nowMs());
    return token;
}

std::optional<QString> Accounts::deviceUser(const QString& token)
{
    if (token.size() != 64)
        return std::nullopt;
    return users_.deviceUser(tokenHash(token), nowMs() - kDeviceLifetimeMs);
}

QString cookieValue(const std::string& header, const char* cookieName)
{
    const std::string name = std::string(cookieName) + "=";
    std::size_t at = 0;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ';'))
            ++at;
        const std::size_t end = std::min(header.find(';', at), header.size());
        if (header.compare(at, name.size(), name) == 0)
            return QString::fromStdString(header.substr(at + name.size(), end - at - name.size()));
        at = end;
    }
    return {};
}

} // namespace kv::office
