/*
 * Makes, stores and checks the keys units send. enrol draws 32 random bytes, returns their
 * base64url text to the caller and stores only hashOf that text. sender hashes whatever key the
 * Authorization header yields in the same way to find the enrolled unit. mayActFor then decides
 * from the resulting kind whether the request may speak for a given unit. open_ matters only when
 * no header is present.
 */
#include "office/auth/UnitKeys.h"

#include "common/wire/UnitKey.h"

#include <sodium.h>

#include <stdexcept>

namespace kv::office {

UnitKeys::UnitKeys(Database& db, bool open)
    : store_(db)
    , open_(open)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

QString UnitKeys::hashOf(const QByteArray& key)
{
    unsigned char hash[crypto_generichash_BYTES];
    // An unkeyed digest of the bytes as given, written as hex; enrol passes the encoded text, not
    // the raw random bytes.
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(key.constData()), std::size_t(key.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex());
}

QByteArray UnitKeys::enrol(const QString& val, const QString& num)
{
    if (val.isEmpty() || num.isEmpty())
        throw std::invalid_argument("a unit is named by two strings, val and num, neither empty");
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    // 256 bits at 6 per character, without padding, give a 43-character key.
    const QByteArray key = QByteArray(reinterpret_cast<const char*>(random), sizeof random)
                               .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The raw bytes are wiped once encoded; only the text key is returned.
    sodium_memzero(random, sizeof random);
    store_.enrol(val, num, hashOf(key));
    return key;
}

UnitSender UnitKeys::sender(const std::string& authorization)
{
    UnitSender s;
    if (authorization.empty()) {
        s.kind = open_ ? UnitSender::Keyless : UnitSender::NoKey;
        return s;
    }
    const auto key = wire::unitKeyOf(QByteArrayView(authorization.data(), qsizetype(authorization.size())));
    if (key)
        s.unit = store_.unitOfKey(hashOf(*key));
    // A header with no key in it gets the same UnknownKey as a key no unit has.
    s.kind = s.unit ? UnitSender::Keyed : UnitSender::UnknownKey;
    return s;
}

bool UnitKeys::mayActFor(const UnitSender& sender, const QString& val, const QString& num)
{
    switch (sender.kind) {
    case UnitSender::Keyed:
        return sender.unit->val == val && sender.unit->num == num;
    case UnitSender::Keyless:
        // Even in open mode, a unit that has a key may not be spoken for without it.
        return !store_.hasKey(val, num);
    case UnitSender::NoKey:
    case UnitSender::UnknownKey:
        break;
    }
    // NoKey and UnknownKey reach here and are refused.
    return false;
}

} // namespace kv::office
