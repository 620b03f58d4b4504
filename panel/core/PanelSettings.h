#pragma once
// The launcher's settings in Settings.ini and the switching off of the unit.
#include <QString>
#include <QStringList>

namespace kv::panel {

inline constexpr char16_t kDefaultPowerOff[] = u"systemctl poweroff";

// [Settings] ShutDown: closing the launcher switches the unit off. Read at
// the moment the launcher closes, since kvHelp clears it just for then.
bool shutDownOnClose(const QString& installDir);

// [Settings] PowerOffCommand (default "systemctl poweroff"): a program and
// its arguments, blank-separated, double quotes grouping; run without a
// shell. Empty when the setting holds only blanks.
QStringList powerOffCommand(const QString& installDir);

// Starts the power-off command in installDir. False when there is none or it
// did not start.
bool switchOff(const QString& installDir);

} // namespace kv::panel
