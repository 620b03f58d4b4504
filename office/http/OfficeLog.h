#pragma once
// The server's log: one line per event on standard error, with the time in
// UTC. Lines from the worker threads do not interleave.
#include <QString>

namespace kv::office {

void officeLog(const QString& line);

} // namespace kv::office
