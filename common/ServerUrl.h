#pragma once
// Addresses on the vendor's server. [Server] Url is the base address as the
// dealer typed it, with or without a trailing "/"; every program joins it
// with a script's path here, so all of them send the same request line.
#include <QString>
#include <QStringView>

namespace kv {

// base + script with exactly one "/" between them: "http://host/app/" and
// "/trek_addRtk.php" give "http://host/app/trek_addRtk.php".
QString serverScriptUrl(const QString& base, QStringView script);

// An address as a message may show it: a user name and password written
// into it stay out of sight.
QString serverUrlForDisplay(const QString& url);

} // namespace kv
