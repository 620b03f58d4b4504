#pragma once
// --version and --help, answered by every program of the suite before it
// does anything else: no display is opened, no file read or written, no port
// touched. The programs take no other arguments of their own (Qt's, such as
// -platform, still reach Qt).
#include <optional>
#include <string>

namespace kv {

// The suite's version, the same for every program and for the package.
const char* suiteVersion();

// When argv holds --version, --help or -h: prints "<name> <version>", or
// `help` as it is, to standard output and returns the exit status 0.
// Otherwise nullopt: the program goes on.
std::optional<int> answerVersionOrHelp(int argc, char** argv, const char* name, const std::string& help);

// The help of a program that takes no arguments and works in its current
// directory: the usage line, `what` (lines ending in a newline) and where
// the program works.
std::string programHelp(const char* name, const char* what);

} // namespace kv
