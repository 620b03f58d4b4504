#pragma once
// What the help window takes from Settings.ini at start, and where it stands.
#include <QRect>
#include <QSize>
#include <QString>

namespace kv::help {

struct HelpSettings {
    bool debug = false;      // [Mode] Debug: an ordinary window instead of one kept on top
    bool bigButtons = false; // [Settings] BigButtons: 260 px left free at the right, else 160
};

HelpSettings readHelpSettings(const QString& settingsPath);

// The window at 0,0: as high as the screen, as wide as the screen less the
// strip kept free for the panel's own buttons (px).
QRect helpWindowRect(QSize screen, bool bigButtons);

} // namespace kv::help
