/*
 * Builds the report of an installation's Settings.ini. The constructor of Checker loads the file.
 * run() then adds one KeyReport per table row and per [Ports] COMn key, converting the raw text as
 * each group of reading programs would and merging groups that end with the same value. Only after
 * all keys are added do the plausibility checks run. These checks look entries up with find and
 * attach warnings to them: ranges, serial devices and baud rates, the receiver's rates in gps.ini,
 * the power-off command, the server, and mail. Keys that no table row names are collected last,
 * and formatReport turns the report into text grouped by section.
 */
#include "SettingsCheck.h"

#include "common/IniFile.h"
#include "common/InstallPath.h"
#include "common/NumberForm.h"
#include "common/ReceiverCatalogue.h"
#include "common/SerialPort.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <array>
#include <optional>
#include <unistd.h>

namespace kv::checksettings {

namespace {

// One group of programs that reads a key with the same default.
struct Reader {
    // Comma-separated program names, copied as they stand into Use::programs and merged there.
    const char* programs;
    const char* def; // the default in the file's notation
};

// Flags of a key.
enum : unsigned { Secret = 1 };

// One row of the table: where the key lives, how its text converts, one Reader for each group that
// has its own default, and the Secret flag that keeps the value out of the report.
struct KeySpec {
    const char* section;
    const char* key;
    Kind kind;
    std::vector<Reader> readers;
    unsigned flags = 0;
};

// Every key of Settings.ini that a program reads, with each program's default.
const std::vector<KeySpec>& keyTable()
{
    // Built once, on the first call. Row order is report order, and formatReport prints a section
    // header whenever the section changes, so the rows of one section must stay adjacent.
    static const std::vector<KeySpec> table = [] {
        std::vector<KeySpec> t = {
            {"Settings", "BigButtons", Kind::Boolean, {{"kvWork, kvCalendar, kvHelp, kvPreview", "0"}}},
            {"Settings", "Width", Kind::Real, {{"kvWork", "0"}}},
            {"Settings", "WidthK", Kind::Integer, {{"kvWork, kvPreview", "100"}}},
            {"Settings", "TimeShift", Kind::Integer, {{"kvWork, kvPreview", "0"}}},
            {"Settings", "Aprocsi", Kind::Integer, {{"kvWork", "0"}}},
            {"Settings", "MapSize", Kind::Integer, {{"kvWork", "0"}}},
            {"Settings", "ShutDown", Kind::Boolean, {{"kvHelp, kvPanel", "0"}}},
            {"Settings", "PowerOffCommand", Kind::Text, {{"kvPanel", "systemctl poweroff"}}},
            {"Mode", "Debug", Kind::Boolean, {{"kvWork, kvHelp", "0"}}},
            {"Mode", "Zone", Kind::Integer, {{"kvWork", "0"}}},
            {"Functions", "POI", Kind::Integer, {{"kvWork", "0"}}},
            {"Functions", "AB", Kind::Integer, {{"kvWork", "0"}}},
            {"Functions", "SQUARE", Kind::Integer, {{"kvWork, kvPreview", "0"}}},
            {"Functions", "VIEW", Kind::Boolean, {{"kvWork", "0"}}},
            {"Functions", "LINE", Kind::Integer, {{"kvWork", "0"}}},
            {"Functions", "MIN_SPEED", Kind::Integer, {{"kvWork, kvPreview", "0"}}},
            {"Functions", "MAX_SPEED", Kind::Integer, {{"kvWork, kvPreview", "0"}}},
            {"Functions", "COURSE_LINE", Kind::Boolean, {{"kvWork, kvPreview", "0"}}},
        };
        // The eighteen tile switches of [View], in the tile order of the work screen.
        for (const char* v : {"SPEED", "PATH", "AREA", "LAT", "LONG", "HEIGHT", "UTM_X", "UTM_Y", "AZIMUT", "FREQ",
                              "DATE", "TIME", "QUALITY", "WIDTH", "FILL", "VCC", "SQUARE", "PDOP"})
            t.push_back({"View", v, Kind::Boolean, {{"kvWork", "0"}}});
        // Some keys have several readers with different defaults: a missing CommPort Port gives
        // kvWork and kvPanel an empty text but kvGPS "COM4".
        const std::vector<KeySpec> rest = {
            {"CommPort", "Port", Kind::Text, {{"kvWork, kvPanel", ""}, {"kvGPS", "COM4"}}},
            {"CommPort", "BaudRate", Kind::Integer, {{"kvWork, kvPanel", "0"}, {"kvGPS", "4800"}}},
            {"GPS", "CURRENT", Kind::Integer, {{"kvWork, kvGPS", "0"}}},
            {"GPS", "NAME", Kind::Text, {{"kvPanel", ""}}},
            {"GPS", "FREQ", Kind::Text, {{"kvWork", ""}, {"kvGPS", "1"}}},
            {"GPS", "MODE", Kind::Integer, {{"kvGPS", "0"}}},
            {"EMAIL", "TO", Kind::Text, {{"kvCalendar", "service@example.com"}}},
            {"Install", "Val", Kind::Text, {{"kvCalendar, kvGPS, kvSync", "0"}}},
            {"Install", "Num", Kind::Text, {{"kvCalendar, kvGPS, kvSync", "0"}}},
            {"Server", "Url", Kind::Text, {{"kvCalendar, kvGPS, kvSync", "http://localhost"}}},
            {"Server", "CaFile", Kind::Text, {{"kvCalendar, kvGPS, kvSync", ""}}},
            {"SMTP", "Host", Kind::Text, {{"kvCalendar", "localhost"}}},
            {"SMTP", "Port", Kind::Integer, {{"kvCalendar", "25"}}},
            {"SMTP", "User", Kind::Text, {{"kvCalendar", ""}}},
            {"SMTP", "Password", Kind::Text, {{"kvCalendar", ""}}, Secret},
            {"SMTP", "From", Kind::Text, {{"kvCalendar", "unit@example.com"}}},
            {"SMTP", "AllowPlainLogin", Kind::Integer, {{"kvCalendar, kvSync", "0"}}},
            {"Turret", "AccessCode", Kind::Text, {{"panTiltBench", "58617"}}, Secret},
            {"Turret", "FrameFile", Kind::Text, {{"panTiltBench", "/tmp/cam.bmp"}}},
        };
        t.insert(t.end(), rest.begin(), rest.end());
        return t;
    }();
    return table;
}

// Keys that programs write but none reads back; not reported as unknown.
bool writtenOnly(const QString& section, const QString& key)
{
    // Case-insensitive match of a name against a literal.
    auto is = [](const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; };
    // Only [Mode] Mode is skipped.
    return is(section, "Mode") && is(key, "Mode");
}

bool isPortsKey(const QString& section, const QString& key)
{
    // COM followed by a number without a leading zero, in any case: "com3" and "COM12" match,
    // while "COM0" and "COM01" do not.
    static const QRegularExpression com(QStringLiteral("^COM[1-9][0-9]*$"), QRegularExpression::CaseInsensitiveOption);
    return section.compare(QLatin1String("Ports"), Qt::CaseInsensitive) == 0 && com.match(key).hasMatch();
}

// The kind's name in Russian, shown in the report and in warnings; Text falls through to "текст".
QString kindName(Kind k)
{
    switch (k) {
    case Kind::Integer: return QStringLiteral("целое");
    case Kind::Boolean: return QStringLiteral("0/1");
    case Kind::Real: return QStringLiteral("число с запятой");
    case Kind::Text: break;
    }
    return QStringLiteral("текст");
}

// The value a program uses: the file's text converted as its reader does,
// or the default when the key is missing or does not convert.
QString usedValue(Kind kind, const std::optional<QString>& raw, const QString& def, bool* fromDefault)
{
    *fromDefault = true;
    // A missing key gives the default with fromDefault left true.
    if (!raw)
        return def;
    switch (kind) {
    case Kind::Text:
        *fromDefault = false;
        return *raw;
    case Kind::Integer:
        // Text that parseInteger rejects also ends with the default and fromDefault still true,
        // which addKey reports as not converted.
        if (const auto n = parseInteger(*raw)) {
            *fromDefault = false;
            return QString::number(*n);
        }
        return def;
    case Kind::Boolean:
        if (const auto n = parseInteger(*raw)) {
            *fromDefault = false;
            // Any non-zero integer is shown as "1", so "7" becomes "1".
            return *n != 0 ? QStringLiteral("1") : QStringLiteral("0");
        }
        return def;
    case Kind::Real:
        if (const auto v = parseReal(QStringView(*raw))) {
            *fromDefault = false;
            // Rewritten by formatGeneral, so the value shows in one notation whatever spelling the
            // file used.
            return formatGeneral(*v);
        }
        return def;
    }
    // Reached only for a Kind outside the listed enumerators.
    return def;
}

class Checker {
public:
    // Both files sit in the installation folder; fileFound is recorded before loading so the
    // report can say the defaults apply throughout.
    Checker(const QString& installDir)
        : settingsPath_(installPath(installDir, u"\\Settings.ini"))
        , gpsPath_(installPath(installDir, u"\\gps.ini"))
    {
        report_.settingsPath = settingsPath_;
        report_.fileFound = QFileInfo(settingsPath_).isFile();
        doc_ = IniFile(settingsPath_).load();
    }

    // The order matters: every key is added before checkPlausible, whose find calls hold pointers
    // into report_.keys. Per-key warnings are flattened as "[section] key: text", and the unknown
    // keys follow them.
    Report run()
    {
        for (const KeySpec& spec : keyTable())
            addKey(spec);
        // COMn names come from the file itself, so each becomes a Text entry whose key name
        // replaces the table's null key.
        for (const QString& key : doc_.keyNames(u"Ports")) {
            if (isPortsKey(QStringLiteral("Ports"), key))
                addKey({"Ports", nullptr, Kind::Text, {{"kvWork, kvGPS", ""}}}, key);
        }
        checkPlausible();
        checkUnknown();
        for (const KeyReport& k : report_.keys)
            for (const QString& w : k.warnings)
                report_.warnings << QStringLiteral("[%1] %2: %3").arg(k.section, k.key, w);
        report_.warnings << unknown_;
        return report_;
    }

private:
    // keyName is given only for [Ports] keys, where spec.key is null.
    void addKey(const KeySpec& spec, const QString& keyName = QString())
    {
        KeyReport k;
        k.section = QString::fromLatin1(spec.section);
        k.key = keyName.isEmpty() ? QString::fromLatin1(spec.key) : keyName;
        k.kind = spec.kind;
        const std::optional<QString> raw = doc_.value(k.section, k.key);
        k.present = raw.has_value();
        const bool secret = spec.flags & Secret;
        if (raw)
            k.raw = secret ? (raw->isEmpty() ? QStringLiteral("(пусто)") : QStringLiteral("(задан)")) : *raw;
        bool notConverted = false;
        for (const Reader& r : spec.readers) {
            Use u;
            u.programs = QString::fromLatin1(r.programs);
            const QString def = QString::fromUtf8(r.def);
            // A secret left empty is taken as unset (the bench falls back to its code).
            std::optional<QString> used = raw;
            // The empty secret is dropped before conversion, so usedValue returns the reader's
            // default.
            if (secret && used && used->isEmpty())
                used.reset();
            u.value = usedValue(spec.kind, used, def, &u.fromDefault);
            if (secret)
                u.value = u.value.isEmpty() ? QStringLiteral("(пусто)") : QStringLiteral("(задан)");
            // Set when the key is present but a non-Text reader fell back to its default. For
            // example, VIEW=true is a Boolean that does not parse, so the warning also asks for 1
            // or 0.
            notConverted = notConverted || (raw && u.fromDefault && spec.kind != Kind::Text);
            // Programs that end up with the same value are shown together.
            auto same = std::find_if(k.uses.begin(), k.uses.end(), [&](const Use& o) {
                return o.value == u.value && o.fromDefault == u.fromDefault;
            });
            // For example, BaudRate missing gives two uses, kvWork and kvPanel with "0" and kvGPS
            // with "4800". BaudRate=9600 converts for both groups and merges them into one use,
            // "kvWork, kvPanel, kvGPS".
            if (same != k.uses.end())
                same->programs += QStringLiteral(", ") + u.programs;
            else
                k.uses.push_back(u);
        }
        if (notConverted) {
            QString w = QStringLiteral("\"%1\" не читается как %2: программы берут значение по умолчанию")
                            .arg(*raw, kindName(spec.kind));
            // For a Real written with a dot, the warning proposes the comma form, so "2.5" is
            // offered as "2,5".
            if (spec.kind == Kind::Real && raw->contains(QLatin1Char('.')))
                w += QStringLiteral(" (десятичный разделитель — запятая: %1)").arg(QString(*raw).replace(QLatin1Char('.'), QLatin1Char(',')));
            if (spec.kind == Kind::Boolean)
                w += QStringLiteral(" (пишите 1 или 0)");
            k.warnings << w;
        }
        report_.keys.push_back(std::move(k));
    }

    // Exact, case-sensitive match on the stored names, which are the table's spelling or the
    // [Ports] key as written in the file. It returns null when no entry matches.
    KeyReport* find(const char* section, const char* key)
    {
        for (KeyReport& k : report_.keys)
            if (k.section == QLatin1String(section) && k.key == QLatin1String(key))
                return &k;
        return nullptr;
    }

    // The value the (first) program group uses.
    QString used(const char* section, const char* key)
    {
        const KeyReport* k = find(section, key);
        // Gives an empty string when the key is not in the report or has no use.
        return k && !k->uses.empty() ? k->uses.front().value : QString();
    }
    // A value that does not parse as an integer counts as 0.
    int usedInt(const char* section, const char* key) { return parseInteger(used(section, key)).value_or(0); }
    // Every program group's value.
    std::vector<Use> uses(const char* section, const char* key)
    {
        const KeyReport* k = find(section, key);
        return k ? k->uses : std::vector<Use>();
    }
    void warn(const char* section, const char* key, const QString& text)
    {
        // A warning for a key that is not in the report is dropped.
        if (KeyReport* k = find(section, key))
            k->warnings << text;
    }

    void checkRange(const char* section, const char* key, int lo, int hi, const QString& why)
    {
        // Checks only the first group's value; WidthK=250 gives "250 вне 1..200" with the reason.
        const int v = usedInt(section, key);
        if (v < lo || v > hi)
            warn(section, key, QStringLiteral("%1 вне %2..%3: %4").arg(v).arg(lo).arg(hi).arg(why));
    }

    void checkPort(const char* section, const char* key, const QString& program, const QString& portName)
    {
        // A blank port is warned about without looking for a device.
        if (portName.trimmed().isEmpty()) {
            warn(section, key, QStringLiteral("%1: порт не задан, приёмник не читается").arg(program));
            return;
        }
        // The COM name is turned into a device path by serialDevicePath, which also gets the
        // settings path, and that device is then checked.
        checkDevice(section, key, program + QStringLiteral(": ") + portName, serialDevicePath(portName, settingsPath_));
    }

    void checkDevice(const char* section, const char* key, const QString& who, const QString& device)
    {
        // access() needs the path in the local 8-bit encoding.
        const QByteArray path = QFile::encodeName(device);
        // Two separate warnings: the device is missing, or it exists but cannot be opened for both
        // reading and writing.
        if (!QFileInfo::exists(device))
            warn(section, key, QStringLiteral("%1: устройства %2 нет").arg(who, device));
        else if (::access(path.constData(), R_OK | W_OK) != 0)
            warn(section, key, QStringLiteral("%1: устройство %2 не открывается на чтение и запись (группа dialout?)").arg(who, device));
    }

    void checkPlausible()
    {
        // A missing or unparseable Width counts as 0 and is warned as unset; above 60 m is warned
        // as too wide.
        const double width = parseReal(QStringView(used("Settings", "Width"))).value_or(0);
        if (width <= 0)
            warn("Settings", "Width", QStringLiteral("ширина захвата не задана: при опрыскивании полосы не рисуются и площадь не растёт"));
        else if (width > 60)
            warn("Settings", "Width", QStringLiteral("ширина захвата %1 м больше 60 м").arg(formatGeneral(width)));
        checkRange("Settings", "WidthK", 1, 200, QStringLiteral("полосы рисуются не той ширины"));
        checkRange("Settings", "MapSize", 0, 2, QStringLiteral("считается как 0 (90 000 точек)"));
        checkRange("Settings", "TimeShift", -12, 14, QStringLiteral("такого часового пояса нет"));
        checkRange("Settings", "Aprocsi", 0, 1000, QStringLiteral("направление не определить"));
        checkRange("Mode", "Zone", -180, 180, QStringLiteral("меридиан в градусах"));
        checkRange("Functions", "LINE", 0, 2, QStringLiteral("режим указателя курса 1 или 2"));
        checkRange("Functions", "MIN_SPEED", 0, 100, QStringLiteral("км/ч"));
        checkRange("Functions", "MAX_SPEED", 0, 100, QStringLiteral("км/ч"));
        // Compared only when both speeds are positive; MIN_SPEED=10 with MAX_SPEED=10 is warned.
        const int minSpeed = usedInt("Functions", "MIN_SPEED"), maxSpeed = usedInt("Functions", "MAX_SPEED");
        if (minSpeed > 0 && maxSpeed > 0 && minSpeed >= maxSpeed)
            warn("Functions", "MAX_SPEED", QStringLiteral("не больше MIN_SPEED: вся полоса будет красной"));
        checkRange("GPS", "MODE", 0, 2, QStringLiteral("режимы 0 GNSS, 1 RTK, 2 ROVER"));
        checkRange("SMTP", "Port", 1, 65535, QStringLiteral("порт TCP"));

        for (const Use& u : uses("CommPort", "Port"))
            checkPort("CommPort", "Port", u.programs, u.value);
        static constexpr std::array<int, 6> kSpeeds{4800, 9600, 19200, 38400, 57600, 115200};
        // Each group is checked on its own, so a missing BaudRate warns for kvWork and kvPanel
        // (0), while kvGPS's 4800 passes.
        for (const Use& u : uses("CommPort", "BaudRate")) {
            const int baud = parseInteger(u.value).value_or(0);
            if (std::find(kSpeeds.begin(), kSpeeds.end(), baud) == kSpeeds.end())
                warn("CommPort", "BaudRate", QStringLiteral("%1: скорость %2 не из 4800, 9600, 19200, 38400, 57600, 115200")
                                                 .arg(u.programs).arg(baud));
        }
        // For a [Ports] entry, the file's value is itself the device path and is checked directly.
        for (KeyReport& k : report_.keys)
            if (k.section == QLatin1String("Ports") && k.present)
                checkDevice("Ports", k.key.toLatin1().constData(), k.key, k.raw);

        checkReceiver();

        // The launcher runs the command's first word without a shell.
        const QString powerOff = used("Settings", "PowerOffCommand").trimmed();
        // Takes the first space-separated word with its quotes removed. "systemctl poweroff" looks
        // up systemctl on PATH, while a word containing '/' must itself be an executable file.
        const QString command = powerOff.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('"'));
        if (command.isEmpty() || (command.contains(QLatin1Char('/')) ? !QFileInfo(command).isExecutable()
                                                                      : QStandardPaths::findExecutable(command).isEmpty()))
            warn("Settings", "PowerOffCommand", QStringLiteral("программы \"%1\" нет: Esc в панели не выключит блок").arg(command));

        const QString url = used("Server", "Url");
        const QUrl u(url, QUrl::StrictMode);
        if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) || u.host().isEmpty())
            warn("Server", "Url", QStringLiteral("адрес сервера \"%1\" не разбирается (нужно http://имя[:порт])").arg(url));
        const QString caFile = used("Server", "CaFile");
        // An empty CaFile is not checked.
        if (!caFile.isEmpty() && !QFileInfo(caFile).isReadable())
            warn("Server", "CaFile", QStringLiteral("файла \"%1\" нет или его не прочесть: отправка на https-сервер не пройдет").arg(caFile));
        if (used("SMTP", "Host").trimmed().isEmpty())
            warn("SMTP", "Host", QStringLiteral("сервер почты не задан"));
        // A comma-separated list with empty items skipped; each item needs an '@'.
        for (const QString& to : used("EMAIL", "TO").split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!to.contains(QLatin1Char('@')))
                warn("EMAIL", "TO", QStringLiteral("\"%1\" не адрес почты").arg(to.trimmed()));
    }

    void checkReceiver()
    {
        // CURRENT 0 means no receiver is chosen, and gps.ini is then not even read.
        const int current = usedInt("GPS", "CURRENT");
        if (current == 0)
            return;
        const IniDocument gps = IniFile(gpsPath_).load();
        const int count = receiverCount(gps);
        // Receivers are numbered 1 to the count that gps.ini describes.
        if (current < 0 || current > count) {
            warn("GPS", "CURRENT", QStringLiteral("приёмника %1 нет в gps.ini (описано %2)").arg(current).arg(count));
            return;
        }
        const ReceiverType r = readReceiver(gps, current);
        for (const Use& u : uses("GPS", "FREQ")) {
            // Each FREQ group is checked on its own, so kvWork's empty default and kvGPS's "1" can
            // each give a warning.
            if (!r.rates.contains(u.value))
                warn("GPS", "FREQ", QStringLiteral("%1: частоты \"%2\" нет у приёмника %3 (%4): команда частоты не посылается")
                                        .arg(u.programs, u.value, r.name, r.rates.join(QLatin1Char(','))));
        }
    }

    void checkUnknown()
    {
        // Unlike find, this compares without regard to case, because the programs' reads do too;
        // COMn keys under [Ports] and [Mode] Mode are skipped.
        for (const QString& section : doc_.sectionNames()) {
            for (const QString& key : doc_.keyNames(section)) {
                if (isPortsKey(section, key) || writtenOnly(section, key))
                    continue;
                bool known = false;
                for (const KeySpec& spec : keyTable())
                    known = known
                        || (section.compare(QLatin1String(spec.section), Qt::CaseInsensitive) == 0
                            && key.compare(QLatin1String(spec.key), Qt::CaseInsensitive) == 0);
                if (!known)
                    unknown_ << QStringLiteral("[%1] %2: ключ не читается ни одной программой (опечатка?)").arg(section, key);
            }
        }
    }

    QString settingsPath_;
    QString gpsPath_;
    IniDocument doc_;
    Report report_;
    // Kept apart from the per-key warnings so run can append these at the end.
    QStringList unknown_;
};

} // namespace

Report checkInstallation(const QString& installDir)
{
    return Checker(installDir).run();
}

QString formatReport(const Report& report)
{
    // The first line names the file, and says when it is missing so that every value is a default.
    QString out = QStringLiteral("Settings.ini: %1%2\n")
                      .arg(report.settingsPath,
                           report.fileFound ? QString() : QStringLiteral(" (файла нет: все значения по умолчанию)"));
    QString section;
    for (const KeyReport& k : report.keys) {
        // A section header is printed only when the section changes from the previous entry.
        if (k.section != section) {
            section = k.section;
            out += QStringLiteral("[%1]\n").arg(section);
        }
        const QString file = k.present ? QStringLiteral("в файле \"%1\"").arg(k.raw) : QStringLiteral("нет в файле");
        out += QStringLiteral("  %1 (%2): %3\n").arg(k.key, kindName(k.kind), file);
        for (const Use& u : k.uses)
            out += QStringLiteral("    %1 = \"%2\"%3\n").arg(u.programs, u.value, u.fromDefault ? QStringLiteral(" (по умолчанию)") : QString());
        for (const QString& w : k.warnings)
            out += QStringLiteral("    ВНИМАНИЕ: %1\n").arg(w);
    }
    // The count covers every per-key and unknown-key warning; main exits with 1 when it is
    // non-zero.
    out += report.warnings.isEmpty() ? QStringLiteral("Замечаний нет.\n")
                                     : QStringLiteral("Замечаний: %1\n").arg(report.warnings.size());
    for (const QString& w : report.warnings)
        out += QStringLiteral("  %1\n").arg(w);
    return out;
}

} // namespace kv::checksettings
