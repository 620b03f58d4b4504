#include "office/auth/LoginLimiter.h"

#include <sodium.h>

namespace kv::office {
namespace {

// Subjects are kept as hashes: of a bounded size whatever was typed, and
// no names or addresses in the table.
QString subject(const QString& a, const QString& b = {})
{
    const QByteArray bytes = a.toUtf8() + '\n' + b.toUtf8();
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex());
}

} // namespace

LoginLimiter::LoginLimiter(Database& db, Clock clock)
    : store_(db)
    , clock_(std::move(clock))
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

LoginLimiter::Attempt LoginLimiter::begin(const QString& address, const QString& name, const QString& trustedDevice)
{
    Attempt a;
    if (!trustedDevice.isEmpty()) {
        a.counters.push_back({QStringLiteral("device"), subject(trustedDevice, name), kPairMax});
    } else {
        a.counters.push_back({QStringLiteral("pair"), subject(address, name), kPairMax});
        a.counters.push_back({QStringLiteral("address"), subject(address), kAddressMax});
        LoginCounter byName{QStringLiteral("name"), subject(name)};
        byName.slowAfter = kNameSlowAfter;
        byName.spacingMs = kNameSpacingMs;
        a.counters.push_back(byName);
    }
    a.waitMs = store_.reserve(a.counters, clock_(), kWindowMs);
    return a;
}

void LoginLimiter::succeeded(const Attempt& attempt)
{
    for (const LoginCounter& c : attempt.counters) {
        if (c.scope == u"pair" || c.scope == u"device")
            store_.clear(c);
        else
            store_.takeBack(c);
    }
}

void LoginLimiter::failed(const Attempt&)
{
    store_.purge(clock_() - kWindowMs);
}

} // namespace kv::office
