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

// How long the power-off command may take to answer, in milliseconds
// (systemctl answers at once, whether it was allowed or refused).
inline constexpr int kPowerOffAnswerMs = 20000;

// The answer of the power-off command: done, or why not.
struct PowerOff {
    bool done = false;
    QString reason; // when not done: for the screen and the log, in Russian or as the command said it
};

// Runs the power-off command in installDir and waits for its answer: done
// when it ends with status 0 (the system is going down). Otherwise the
// reason: no command set, not found, no answer in time, or the last line
// the command wrote (systemctl's "Access denied", "Interactive
// authentication required", ...), else its exit status.
PowerOff switchOff(const QString& installDir);

} // namespace kv::panel
