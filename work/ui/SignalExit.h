#pragma once
// SIGINT and SIGTERM (Ctrl-C, a shutdown of the cab computer, the demo's
// stop) take the program out the same way as its exit command, so the field
// is closed properly; a second signal ends it at once.
#include <functional>

namespace kv::work {

// Installs the handlers; onFirst runs on the event loop for the first signal.
void installSignalExit(std::function<void()> onFirst);

} // namespace kv::work
