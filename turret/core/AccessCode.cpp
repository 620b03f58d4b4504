/*
 * Keeps the keyed digits apart from the field, which gains one star per key.
 */
#include "AccessCode.h"

namespace kv::turret {

AccessCodeEntry::AccessCodeEntry(QString code)
    : code_(std::move(code))
{
}

void AccessCodeEntry::key(QChar digit)
{
    field_ += QLatin1Char('*');
    keyed_ += digit;
}

} // namespace kv::turret
