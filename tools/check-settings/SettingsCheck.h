#pragma once
// The dealer's check of an installation's Settings.ini: every key that a
// program of the suite reads, the value each program will use, and warnings
// where a value does not convert (the program silently takes its default)
// or is implausible for the unit. Reads only; nothing is written.
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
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
    QSize screen;         // the screen the work screen's tiles were checked against
    QString screenFrom;   // where that size came from
};

// What the check is told besides the installation folder.
struct CheckOptions {
    // The panel's screen in pixels; when not given, the first connected
    // display's preferred mode under displayDir, else 800 x 600, the
    // smallest panel the suite runs on.
    std::optional<QSize> screen;
    QString displayDir = QStringLiteral("/sys/class/drm");
};

// Where the check looks besides Settings.ini: gps.ini beside it, the
// registry (its encoding), and the device folder a COM name without a
// [Ports] entry stands for.
Report checkInstallation(const QString& installDir, const CheckOptions& options = {});

// "800x600" as a size; nothing for anything else.
std::optional<QSize> parseScreenSize(const QString& text);

// The report as the program prints it.
QString formatReport(const Report& report);

} // namespace kv::checksettings
