// kvCheckSettings: the dealer's check of an installation folder's
// Settings.ini (the current directory, or the folder given). Prints every
// key the programs read, the value each will use, and warnings; changes
// nothing. Exit status 0 without warnings, 1 with warnings.
#include "SettingsCheck.h"

#include "common/CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (const auto answered = kv::answerVersionOrHelp(argc, argv, "kvCheckSettings",
            "usage: kvCheckSettings [INSTALLATION-FOLDER]\n"
            "The dealer's check of an installation folder (default: the current directory):\n"
            "every setting the programs read, the value each program uses, and warnings.\n"
            "Changes nothing. Exit status 0 without warnings, 1 with warnings.\n"
            "  --version  print the version and end\n"
            "  --help     print this help and end\n"))
        return *answered;
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: kvCheckSettings [INSTALLATION-FOLDER]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString dir = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const auto report = kv::checksettings::checkInstallation(dir);
    const QByteArray text = kv::checksettings::formatReport(report).toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    return report.warnings.isEmpty() ? 0 : 1;
}
