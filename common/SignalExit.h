#pragma once
// SIGINT and SIGTERM (Ctrl-C, a shutdown of the cab computer, a service
// stopping the session, the demo's stop) take a program out the same way as
// its own exit, so its files are closed properly and its port is released;
// a second signal ends the event loop at once. The handlers are installed
// explicitly: a program started in the background by a shell inherits
// SIGINT ignored, and must still end on it.
#include <functional>

namespace kv {

// Installs the handlers; onFirst runs on the event loop for the first signal.
void installSignalExit(std::function<void()> onFirst);

// True once a termination signal came: a long step that blocks the event
// loop (a search over ports) ends early on it.
bool exitRequested();

// Closes the modal windows left open (an error box waiting for a touch), so
// they do not hold the exit up. Returns how many were closed.
int closeModalWidgets();

} // namespace kv
