/*
 * Reads the per-processor counters of /proc/stat and turns their change since the previous call
 * into a rounded busy percentage. last_ holds the previous counters, so each call both measures
 * and replaces the baseline. If the file cannot be read, the result is empty and the baseline is
 * cleared.
 */
#include "CpuLoad.h"

#include <QFile>

namespace kv {

CpuLoad::CpuLoad(QString statPath)
    : path_(std::move(statPath))
{
}

std::vector<int> CpuLoad::sample()
{
    QFile f(path_);
    std::vector<Times> now;
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray& line : lines) {
            // "cpuN user nice system idle iowait irq softirq steal ..."
            if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
                continue;
            const QList<QByteArray> f = line.simplified().split(' ');
            Times t;
            for (int i = 1; i < f.size() && i <= 8; ++i) {
                const std::uint64_t v = f[i].toULongLong();
                t.total += v;
                // Fields 1..8 all count toward total; field 4 (idle) and field 5 (iowait) are left
                // out of busy.
                if (i != 4 && i != 5) // idle and iowait are not busy
                    t.busy += v;
            }
            now.push_back(t);
        }
    }
    std::vector<int> out;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const Times prev = i < last_.size() ? last_[i] : Times{};
        const std::uint64_t total = now[i].total - prev.total;
        const std::uint64_t busy = now[i].busy - prev.busy;
        // Rounded to the nearest percent: busy 37 of total 200 gives (3700 + 100) / 200 = 19. When
        // no ticks have elapsed, the result is 0 instead of a division by zero.
        out.push_back(total ? int((busy * 100 + total / 2) / total) : 0);
    }
    last_ = std::move(now);
    return out;
}

} // namespace kv
