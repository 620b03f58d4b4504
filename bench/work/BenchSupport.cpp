/*
 * Reads this process's memory figures from /proc and writes a field registry file for the
 * benchmarks. statusField scans the status file for one named line and turns its kilobyte figure
 * into bytes; the two public readers only choose the line. writeRegistry builds the whole ini text
 * in memory and writes it in one go, encoded as Windows-1251.
 */
#include "BenchSupport.h"

#include "common/Cp1251.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace kv::work::bench {
namespace {

std::int64_t statusField(const char* name)
{
    // Without /proc the open fails and both memory readers return -1.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    std::int64_t kb = -1;
    const std::size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, name, n) == 0) {
            // line + n + 1 skips the name and its colon; atoll skips the spaces and stops at the
            // unit, so "VmRSS:   1234 kB" gives 1234.
            kb = std::atoll(line + n + 1);
            break;
        }
    std::fclose(f);
    // Kilobytes to bytes: 1234 becomes 1263616. A line that was not found stays -1.
    return kb < 0 ? -1 : kb * 1024;
}

} // namespace

std::int64_t peakRssBytes()
{
    return statusField("VmHWM");
}

std::int64_t rssBytes()
{
    return statusField("VmRSS");
}

void writeRegistry(const QString& installDir, int fields)
{
    QDir().mkpath(installDir + QStringLiteral("/_base"));
    // Current is the index of the last section: with 10 fields it writes Count=10 and Current=9.
    QString text = QStringLiteral("[Fields]\r\nCount=%1\r\nCurrent=%2\r\n").arg(fields).arg(fields - 1);
    for (int i = 0; i < fields; ++i) {
        // The values cycle with i so that sections differ: %2 runs from 1 to 9, %3 from 10 to 59,
        // Ploshad gets a decimal comma and values from 100 to 999, and Put and SIZE grow by one
        // per field.
        text += QStringLiteral("[%1]\r\nName=ПОЛЕ %1\r\nDate=0%2.03.2013\r\nTime=9:%3:07\r\nPut=%4\r\nPloshad=%5\r\n"
                               "Visible=true\r\nSync=05.03.2013 18:20:00\r\nSpray=0\r\nZone=39\r\nSIZE=%6\r\n"
                               "ZOOM=4\r\nEndDate=0%2.03.2013\r\nEndTime=17:%3:40\r\nSQUARES=2\r\n")
                    .arg(i)
                    .arg(1 + i % 9)
                    .arg(10 + i % 50)
                    .arg(15200 + i)
                    .arg(QStringLiteral("27,%1").arg(100 + i % 900))
                    .arg(90000 + i);
    }
    QFile f(installDir + QStringLiteral("/_base/base.ini"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(toCp1251(text));
}

} // namespace kv::work::bench
