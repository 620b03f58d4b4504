#pragma once
// How a unit proves who it is, for both ends: every request of the upload,
// kvSync and the position report carries the unit's secret key
// ([Server] Key) in an Authorization header, "Bearer " and the key. The
// paths, parts and answers are the same with or without it. The key is a
// secret: it goes into this header and nowhere else (no URL, no log line,
// no message).
#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kv::wire {

inline constexpr char kAuthorizationHeader[] = "Authorization";

// The header's value for a key: "Bearer <key>". Empty for an empty key: a
// unit without a key sends no header.
QByteArray unitAuthorization(const QByteArray& key);

// The key of an Authorization value ("Bearer <key>", the scheme in any
// case); nothing when the value is not of that form or the key holds
// anything but printable ASCII without blanks, or is longer than
// kMaxKeyLength.
std::optional<QByteArray> unitKeyOf(QByteArrayView authorization);

inline constexpr qsizetype kMaxKeyLength = 200;

} // namespace kv::wire
