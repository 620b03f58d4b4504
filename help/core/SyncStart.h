#pragma once
// Key 6 of the help program: closes the panel's launcher and starts the
// synchronisation program from a fresh copy (so kvSync can replace its own
// executable while it runs).
#include <QString>

namespace kv::help {

inline constexpr char16_t kLauncherWindowClass[] = u"TfmPanel";

// The installation's file of a program named the Windows way ("kvSync.exe"):
// the name itself on Windows, without ".exe" elsewhere.
QString programFile(const QString& installDir, QStringView exeName);

// In order: remember [Settings] ShutDown and write it false; send Esc to the
// launcher's window (the launcher handles it while the flag is false); write
// the remembered value back; copy the suite's kvSync (the program folder's,
// as resolveProgram finds it) to kvSync_ in installDir (a failure is not
// reported); start kvSync_ in installDir (a failure is not reported).
// Throws IniWriteError when Settings.ini cannot be written.
void startSynchronisation(const QString& installDir);

} // namespace kv::help
