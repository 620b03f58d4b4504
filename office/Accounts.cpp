/*
 * Keeps operator accounts and login sessions in the office database using libsodium. setUser
 * stores a password hash string, and check verifies a name and password against it. open issues a
 * random token of which only a hash is stored, and userOf and close look sessions up by that hash.
 * The constructor starts libsodium before any member can run.
 */
#include "Accounts.h"

#include "OfficeStore.h"

#include <sodium.h>

#include <stdexcept>

namespace kv::office {
namespace {

void initSodium()
{
    // sodium_init returns 1 when libsodium is already started, which passes; only a negative value
    // is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

// The database's key of a session token.
QString tokenHash(const QString& token)
{
    // An unkeyed generic hash of the token's Latin-1 bytes, written as 64 hex characters, so the
    // raw token never reaches the database.
    const QByteArray bytes = token.toLatin1();
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()),
                       nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex());
}

} // namespace

Accounts::Accounts(Database& db)
    : db_(db)
{
    initSodium();
}

void Accounts::setUser(const QString& name, const QString& password)
{
    // A name with blanks around it is refused rather than trimmed, so a stored name is exactly the
    // text that check looks up.
    if (name.trimmed().isEmpty() || name != name.trimmed())
        throw std::invalid_argument("a user name is needed, without blanks around it");
    if (password.size() < kMinPasswordLength)
        throw std::invalid_argument("the password must have at least 8 characters");
    const QByteArray secret = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // The hash string carries its own salt and limits, which crypto_pwhash_str_verify reads back.
    if (crypto_pwhash_str(hash, secret.constData(), std::size_t(secret.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("not enough memory to hash the password");
    db_.transaction([&](QSqlDatabase& tx) {
        const QVariant id = scalar(tx, QStringLiteral("SELECT id FROM users WHERE name = ?"), {name});
        if (id.isValid()) {
            exec(tx, QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {QString::fromLatin1(hash), id});
            // A password change ends every session of that user.
            exec(tx, QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {id});
        } else {
            exec(tx, QStringLiteral("INSERT INTO users (name, password_hash, created) VALUES (?, ?, ?)"),
                 {name, QString::fromLatin1(hash), qint64(nowMs())});
        }
    });
}

std::optional<std::int64_t> Accounts::check(const QString& name, const QString& password)
{
    QSqlDatabase db = db_.connection();
    // Yields the user's id, or nothing for both an unknown name and a wrong password, so the
    // caller cannot tell the two apart.
    QSqlQuery q = exec(db, QStringLiteral("SELECT id, password_hash FROM users WHERE name = ?"), {name});
    const QByteArray secret = password.toUtf8();
    if (!q.next()) {
        // The same work as for a real user, so the answer's time does not
        // tell which names exist.
        static const QByteArray dummy = [] {
            // The dummy hash is made once, on the first unknown name. If that fails, the
            // equalising work is skipped.
            char h[crypto_pwhash_STRBYTES];
            if (crypto_pwhash_str(h, "x", 1, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
                return QByteArray();
            return QByteArray(h);
        }();
        if (!dummy.isEmpty())
            (void)!crypto_pwhash_str_verify(dummy.constData(), secret.constData(), std::size_t(secret.size()));
        return std::nullopt;
    }
    const QByteArray hash = q.value(1).toString().toLatin1();
    if (crypto_pwhash_str_verify(hash.constData(), secret.constData(), std::size_t(secret.size())) != 0)
        return std::nullopt;
    return q.value(0).toLongLong();
}

Session Accounts::open(std::int64_t user, std::int64_t lifetimeMs)
{
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    Session s;
    // 32 random bytes become 64 hex characters, the length userOf demands.
    s.token = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
    const std::int64_t now = nowMs();
    s.expires = now + lifetimeMs;
    db_.transaction([&](QSqlDatabase& tx) {
        // Expired sessions are purged on each login, in the same transaction as the insert.
        exec(tx, QStringLiteral("DELETE FROM sessions WHERE expires < ?"), {qint64(now)});
        exec(tx, QStringLiteral("INSERT INTO sessions (token_hash, user_id, created, expires) VALUES (?, ?, ?, ?)"),
             {tokenHash(s.token), qint64(user), qint64(now), qint64(s.expires)});
    });
    return s;
}

std::optional<QString> Accounts::userOf(const QString& token)
{
    if (token.size() != 64)
        return std::nullopt;
    QSqlDatabase db = db_.connection();
    // A session whose expires equals now is already invalid here, even though open's purge removes
    // only sessions that expired strictly earlier.
    const QVariant name = scalar(db,
                                 QStringLiteral("SELECT u.name FROM sessions s JOIN users u ON u.id = s.user_id"
                                                " WHERE s.token_hash = ? AND s.expires > ?"),
                                 {tokenHash(token), qint64(nowMs())});
    if (!name.isValid())
        return std::nullopt;
    return name.toString();
}

void Accounts::close(const QString& token)
{
    db_.transaction([&](QSqlDatabase& tx) { exec(tx, QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"), {tokenHash(token)}); });
}

// Returns the session cookie's value from a Cookie header, or an empty string. Example: for "a=1;
// <name>=xyz", the scan passes over a=1, skips the space and semicolon, and returns xyz.
QString sessionCookie(const std::string& header)
{
    const std::string name = std::string(kSessionCookieName) + "=";
    std::size_t at = 0;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ';'))
            ++at;
        // end is the next semicolon or the end of the header, so the last cookie needs no trailing
        // semicolon.
        const std::size_t end = std::min(header.find(';', at), header.size());
        if (header.compare(at, name.size(), name) == 0)
            return QString::fromStdString(header.substr(at + name.size(), end - at - name.size()));
        at = end;
    }
    return {};
}

} // namespace kv::office
