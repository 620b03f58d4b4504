#pragma once
// Key messages to other programs' windows on X11; nothing elsewhere.
#include <QString>

namespace kv {

// Sends an Esc key-down to the first top-level window whose WM_CLASS name or
// class equals className. False when there is no X display or no such window.
bool sendEscapeToX11Window(const QString& className);

// Whether a top-level window of that WM_CLASS name or class exists.
bool x11WindowExists(const QString& className);

// Raises a window of this program and gives it the keyboard at once. Qt asks
// for the focus with its own last event time, which the X server ignores
// when another program took the focus later, so a window coming back after
// another program would get no keys without a window manager.
void x11RaiseAndFocus(unsigned long window);

} // namespace kv
