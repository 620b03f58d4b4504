/*
 * Answers --version and --help before a program starts its work: the caller gets an exit code to
 * return, or nothing when neither flag is given.
 */
#include "CommandLine.h"

#include <cstdio>
#include <cstring>

namespace kv {

const char* suiteVersion()
{
    return KV_VERSION;
}

std::optional<int> answerVersionOrHelp(int argc, char** argv, const char* name, const std::string& help)
{
    // The first of the flags found, scanning left to right, decides; other arguments are ignored.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", name, suiteVersion());
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(help.c_str(), stdout);
            return 0;
        }
    }
    return std::nullopt;
}

std::string programHelp(const char* name, const char* what)
{
    const std::string n(name);
    // what is inserted as it is, so it must end with its own newline or the next sentence runs on.
    return "usage: " + n + " [--version | --help]\n" + what
        + "It works in its current directory, the installation folder (Settings.ini, gps.ini,\n"
          "_base with the fields, logFile.txt); the package's command "
        + n + " starts it there.\n"
              "  --version  print the version and end\n"
              "  --help     print this help and end\n";
}

} // namespace kv
