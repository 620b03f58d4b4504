#pragma once
// Old position reports removed (--keep-positions DAYS): a fleet adds 86,400
// rows a unit a day. Removed in small batches, each its own short
// transaction with a pause after it, so the reports coming in meanwhile
// wait for no more than one batch; a unit's latest report (the one its row
// points to) always stays, however old, so the units keep their last
// position.
#include "office/store/Database.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kv::office {

// Removes the reports received before cutoffMs (ms since 1970), batch rows
// at a time, walking the reports in the order they were stored and
// stopping at the first batch that reaches the cutoff. between() runs after
// each batch; false ends the removal there. Returns the rows removed.
std::int64_t removePositionsBefore(Database& db, std::int64_t cutoffMs, int batch, const std::function<bool()>& between = {});

class PositionRetention {
public:
    using Report = std::function<void(const QString&)>;

    // Removes reports older than `days` now and then every `every`; says
    // what it removed (or why it could not) through report.
    PositionRetention(Database& db, int days, Report report, std::chrono::minutes every = std::chrono::minutes(60));
    ~PositionRetention(); // ends the removal between two batches
    PositionRetention(const PositionRetention&) = delete;
    PositionRetention& operator=(const PositionRetention&) = delete;

private:
    void run();

    Database& db_;
    const int days_;
    Report report_;
    const std::chrono::minutes every_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace kv::office
