/*
 * Builds benchmark input for the calendar: reproducible field boundaries in metres, track files
 * that embed them, large field registries, and readings of this process's memory from /proc. Each
 * boundary comes from a seeded random walk of radius, rescaled to a fixed bounding box, and
 * trackFile places its corners between two runs of work records. The memory helpers read
 * Linux-only /proc files.
 */
#include "CalendarData.h"

#include "common/Cp1251.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>

namespace kv::bench {

std::vector<calendar::MetrePoint> fieldBoundary(double side, int corners, double x0, double y0, unsigned seed)
{
    // Walk once round the field: the distance from its middle wanders slowly.
    std::mt19937 rng(seed);
    // Seeded, so the same arguments always give the same boundary.
    std::normal_distribution<double> step(0, 0.02);
    std::vector<calendar::MetrePoint> p;
    p.reserve(std::size_t(corners));
    double r = 1;
    for (int i = 0; i < corners; ++i) {
        // The radius wanders about 2% per corner and is clamped to 0.7–1.0; with angles increasing
        // evenly, the outline stays star-shaped around the centre and does not cross itself.
        r = std::clamp(r + step(rng), 0.7, 1.0);
        const double a = 2 * M_PI * i / corners;
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& v : p) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    for (auto& v : p) {
        // Maps the bounding box onto [x0, x0 + side], rounding to 0.01 m; the westmost corner
        // lands on x0 and the eastmost on x0 + side.
        v.x = x0 + std::round((v.x - minX) / (maxX - minX) * side * 100) / 100;
        v.y = y0 + std::round((v.y - minY) / (maxY - minY) * side * 100) / 100;
    }
    return p;
}

namespace {

QByteArray num(double v)
{
    // Three decimals with a comma, so 499500.5 becomes 499500,500.
    return QByteArray::number(v, 'f', 3).replace('.', ',');
}

QByteArray record(double x, double y, int square)
{
    // Only x, y and the measurement number vary; every other field is the same fixed text.
    return "$GBASE;V4;12,3;1520,4;2,7;5530,1234;3859,8;152,4;" + num(x) + ";" + num(y) + ";103;10;150612;123519,00;4;18;1;0;"
        + QByteArray::number(square) + ";0,9;*00\r\n";
}

} // namespace

QByteArray trackFile(const std::vector<calendar::MetrePoint>& corners)
{
    QByteArray t = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;"
                   "C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";
    // corners must not be empty; these 1000 work records run east in 1 m steps, 50 m south of the
    // first corner, as measurement 0.
    for (int i = 0; i < 1000; ++i)
        t += record(corners[0].x + i, corners[0].y - 50, 0);
    for (const auto& c : corners)
        t += record(c.x, c.y, 1);
    // A second run heads west 60 m south, so the measurement 1 records sit between two runs of
    // work records.
    for (int i = 0; i < 1000; ++i)
        t += record(corners[0].x - i, corners[0].y - 60, 0);
    return t;
}

QByteArray registry(int fields)
{
    // Current is fields − 10, which places the current field near the end.
    QString s = QStringLiteral("[Fields]\r\nCount=%1\r\nCurrent=%2\r\n").arg(fields).arg(fields - 10);
    for (int n = 0; n < fields; ++n) {
        // Day cycles through 1–28, and month advances every 28 fields and wraps after 12.
        const int day = 1 + n % 28, month = 1 + (n / 28) % 12;
        s += QStringLiteral("[%1]\r\nName=ПОЛЕ %1 У ЛЕСА\r\nDate=%2.%3.2026\r\nTime=%4:15:00\r\nPut=%5\r\nPloshad=%6\r\n"
                            "Visible=%7\r\nSync=%2.%3.2026 %8:30:00\r\nSpray=0\r\nZone=39\r\nSIZE=%9\r\nZOOM=4\r\n"
                            "EndDate=%2.%3.2026\r\nEndTime=17:45:10\r\nSQUARES=2\r\n")
                 .arg(n)
                 .arg(day, 2, 10, QLatin1Char('0'))
                 .arg(month, 2, 10, QLatin1Char('0'))
                 .arg(6 + n % 10)
                 .arg(n * 37 % 50000)
                 .arg(QStringLiteral("%1,%2").arg(n % 90).arg(n % 1000))
                 .arg(n % 7 == 3 ? QStringLiteral("false") : QStringLiteral("true"))
                 .arg(5 + n % 14)
                 .arg(n * 13 % 90000);
    }
    // The QString is encoded through toCp1251 into the returned bytes.
    return toCp1251(s);
}

namespace {

long long statusField(const char* name)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(name, 0) == 0)
            return std::stoll(line.substr(std::string(name).size())) * 1024;
    // Returns -1 when no line starts with the name.
    return -1;
}

} // namespace

void resetPeakMemory()
{
    // On Linux, writing this value to clear_refs resets the VmHWM peak that peakMemory reads.
    std::ofstream("/proc/self/clear_refs") << "5";
}

long long peakMemory() { return statusField("VmHWM:"); }
long long residentMemory() { return statusField("VmRSS:"); }

} // namespace kv::bench
