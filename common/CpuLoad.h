#pragma once
// Per-processor load from /proc/stat, as percent busy since the last sample.
#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

class CpuLoad {
public:
    explicit CpuLoad(QString statPath = QStringLiteral("/proc/stat"));
    // One value per processor (cpu0, cpu1, ...), 0..100. The first call
    // measures since boot.
    std::vector<int> sample();

private:
    struct Times {
        std::uint64_t busy = 0;
        std::uint64_t total = 0;
    };
    QString path_;
    std::vector<Times> last_;
};

} // namespace kv
