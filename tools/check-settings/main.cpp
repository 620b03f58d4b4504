// kvCheckSettings: the dealer's check of an installation folder's
// Settings.ini (the current directory, or the folder given). Prints every
// key the programs read, the value each will use, and warnings; changes
// nothing. Exit status 0 without warnings, 1 with warnings.
//   kvCheckSettings [--screen WIDTHxHEIGHT] [INSTALLATION-FOLDER]
#include "SettingsCheck.h"

#include "common/CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (const auto answered = kv::answerVersionOrHelp(argc, argv, "kvCheckSettings",
            "usage: kvCheckSettings [--screen WIDTHxHEIGHT] [INSTALLATION-FOLDER]\n"
            "The dealer's check of an installation folder (default: the current directory):\n"
            "every setting the programs read, the value each program uses, and warnings.\n"
            "Changes nothing. Exit status 0 without warnings, 1 with warnings.\n"
            "  --screen WIDTHxHEIGHT  the panel's screen, when this is not run on it\n"
            "                         (default: the connected display, else 800x600)\n"
            "  --version  print the version and end\n"
            "  --help     print this help and end\n"))
        return *answered;
    kv::checksettings::CheckOptions options;
    QString dir;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc) {
            options.screen = kv::checksettings::parseScreenSize(QString::fromLocal8Bit(argv[++i]));
            usage = usage || !options.screen;
        } else if (argv[i][0] == '-' || !dir.isEmpty()) {
            usage = true;
        } else {
            dir = QString::fromLocal8Bit(argv[i]);
        }
    }
    if (usage) {
        std::fprintf(stderr, "usage: kvCheckSettings [--screen WIDTHxHEIGHT] [INSTALLATION-FOLDER]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (dir.isEmpty())
        dir = QDir::currentPath();
    const auto report = kv::checksettings::checkInstallation(dir, options);
    const QByteArray text = kv::checksettings::formatReport(report).toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    return report.warnings.isEmpty() ? 0 : 1;
}
