/*
 * Turns passwords and session tokens into what the user store keeps, and checks them against it.
 * setUser stores a libsodium password hash string and check verifies a password against it. open
 * makes a random token but hands the store only its tokenHash with the session's times; userOf and
 * close hash the presented token the same way to find that row. sessionCookie pulls the token out
 * of a Cookie header. The constructor starts libsodium before any of these can run.
 */
#include "office/auth/Accounts.h"

#include <sodium.h>

#include <stdexcept>

namespace kv::office {
namespace {

void initSodium()
{
    // A negative result means libsodium failed to start, so no hashing or random call below may be
    // used.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

// The database's key of a session token.
QString tokenHash(const QString& token)
{
    // Tokens made by open are hex digits, so Latin-1 loses nothing; the unkeyed digest is written
    // as lowercase hex, 64 characters for 32 bytes.
    const QByteArray bytes = token.toLatin1();
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()),
                       nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex());
}

} // namespace

Accounts::Accounts(Database& db)
    : users_(db)
{
    initSodium();
}

void Accounts::setUser(const QString& name, const QString& password)
{
    // Refuses "" and "  ", and also " ana" or "ana ", which trimming would change.
    if (name.trimmed().isEmpty() || name != name.trimmed())
        throw std::invalid_argument("a user name is needed, without blanks around it");
    // size() counts UTF-16 code units, not UTF-8 bytes.
    if (password.size() < kMinPasswordLength)
        throw std::invalid_argument("the password must have at least 8 characters");
    const QByteArray secret = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // The resulting NUL-terminated string carries its own salt and cost parameters, so
    // verification later needs nothing else stored.
    if (crypto_pwhash_str(hash, secret.constData(), std::size_t(secret.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("not enough memory to hash the password");
    users_.setPasswordHash(name, QString::fromLatin1(hash));
}

std::optional<std::int64_t> Accounts::check(const QString& name, const QString& password)
{
    const auto user = users_.user(name);
    const QByteArray secret = password.toUtf8();
    if (!user) {
        // The same work as for a real user, so the answer's time does not
        // tell which names exist.
        static const QByteArray dummy = [] {
            // Made once, on the first unknown name; if hashing fails it stays empty and the verify
            // below is skipped.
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
    // Returns 0 only on a match, so a wrong password gives the same nullopt as an unknown name.
    if (crypto_pwhash_str_verify(hash.constData(), secret.constData(), std::size_t(secret.size())) != 0)
        return std::nullopt;
    return user->id;
}

Session Accounts::open(std::int64_t user, std::int64_t lifetimeMs)
{
    // 32 random bytes become a 64-character hex token; only its hash reaches the store.
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    Session s;
    s.token = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
    const std::int64_t now = nowMs();
    // E.g. now 1000 and lifetime 3600000 give expires 3601000, in ms since 1970.
    s.expires = now + lifetimeMs;
    users_.openSession(tokenHash(s.token), user, now, s.expires);
    return s;
}

std::optional<QString> Accounts::userOf(const QString& token)
{
    // Anything not of open's 64-character length is refused without hashing or a query; expiry is
    // left to the store, given the current time.
    if (token.size() != 64)
        return std::nullopt;
    return users_.sessionUser(tokenHash(token), nowMs());
}

void Accounts::close(const QString& token)
{
    users_.closeSession(tokenHash(token));
}

QString sessionCookie(const std::string& header)
{
    // Example: "a=1; kvoffice_session=abc" skips the pair "a=1", then "; ", then matches and
    // returns "abc".
    const std::string name = std::string(kSessionCookieName) + "=";
    std::size_t at = 0;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ';'))
            ++at;
        // find gives npos when no ';' follows, so the last pair runs to the end of the header.
        const std::size_t end = std::min(header.find(';', at), header.size());
        // The name must start right after the skipped separators and include its "=", so
        // "xkvoffice_session=..." does not match.
        if (header.compare(at, name.size(), name) == 0)
            return QString::fromStdString(header.substr(at + name.size(), end - at - name.size()));
        at = end;
    }
    return {};
}

} // namespace kv::office
