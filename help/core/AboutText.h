#pragma once
// The about text of the system, one entry per screen line (empty entries
// are blank lines).
#include <QStringList>

namespace kv::help {

QStringList aboutLines();

} // namespace kv::help
