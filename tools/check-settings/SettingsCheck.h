#pragma once
// The dealer's check of an installation's Settings.ini: every key that a
// program of the suite reads, the value each program will use, and warnings
// where a value does not convert (the program silently takes its default)
// or is implausible for the unit. Reads only; nothing is written.
#include <QString>
#include <QStringList>
#include <vector>

namespace kv::checksettings {

enum class Kind { Text, Integer, Boolean, Real };

// The value one group of programs uses for a key.
struct Use {
    QString programs; // "kvWork, kvPreview"
    QString value;    // as the programs will use it, in the file's notation
    bool fromDefault = true;
};

// One key of the report.
struct KeyReport {
    QString section;
    QString key;
    Kind kind = Kind::Text;
    bool present = false;
    QString raw;           // as written in the file (a secret is never copied here)
    std::vector<Use> uses;
    QStringList warnings;
};

struct Report {
    QString settingsPath;
    bool fileFound = false;
    std::vector<KeyReport> keys;
    QStringList warnings; // every warning, with its key
};

// Where the check looks besides Settings.ini: gps.ini beside it, and the
// device folder a COM name without a [Ports] entry stands for.
Report checkInstallation(const QString& installDir);

// The report as the program prints it.
QString formatReport(const Report& report);

} // namespace kv::checksettings
