/*
 * Builds the "Bearer <key>" value and reads a key back out of one, with the scheme matched in any
 * case.
 */
#include "UnitKey.h"

namespace kv::wire {
namespace {

constexpr QByteArrayView kScheme = "Bearer ";

} // namespace

QByteArray unitAuthorization(const QByteArray& key)
{
    if (key.isEmpty())
        return {};
    return kScheme.toByteArray() + key;
}

std::optional<QByteArray> unitKeyOf(QByteArrayView authorization)
{
    const QByteArrayView value = authorization.trimmed();
    // The value is trimmed first, so "Bearer " alone shrinks to six bytes and fails the size test.
    if (value.size() <= kScheme.size() || value.first(kScheme.size()).compare(kScheme, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QByteArrayView key = value.sliced(kScheme.size()).trimmed();
    if (key.isEmpty() || key.size() > kMaxKeyLength)
        return std::nullopt;
    // Rejects blanks, control bytes, DEL and every byte of 0x80 or above.
    for (const char c : key)
        if (c <= 0x20 || c >= 0x7f)
            return std::nullopt;
    return key.toByteArray();
}

} // namespace kv::wire
