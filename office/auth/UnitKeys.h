#pragma once
// The units' keys: made here (256 random bits, written in URL-safe base64),
// kept only as a hash, and checked on every request of a unit. A key is
// what the unit's Settings.ini holds as [Server] Key; the server never
// writes it anywhere but into the answer of the enrolment.
#include "office/store/UnitKeyStore.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kv::office {

// What a unit's request showed of who sent it.
struct UnitSender {
    enum Kind {
        Keyed,      // a key of an enrolled unit: unit says which
        Keyless,    // no key, and the server takes units without one (--open-units)
        NoKey,      // no key, and one is needed
        UnknownKey, // a key no unit has, or no key in the form of one
    } kind = NoKey;
    std::optional<EnrolledUnit> unit;
};

class UnitKeys {
public:
    // open: units without a key are taken, unless they have one (--open-units).
    UnitKeys(Database& db, bool open);

    bool open() const { return open_; }

    // Gives the unit a new key, in place of any it had, and returns it: the
    // only time the key is seen.
    QByteArray enrol(const QString& val, const QString& num);

    // Who sent a request with this Authorization header (empty: none).
    UnitSender sender(const std::string& authorization);

    // Whether a request from sender may speak for the unit val num: a key
    // only for its own unit, no key only for a unit that has none.
    bool mayActFor(const UnitSender& sender, const QString& val, const QString& num);

    // The hash under which a key is kept.
    static QString hashOf(const QByteArray& key);

private:
    UnitKeyStore store_;
    bool open_;
};

} // namespace kv::office
