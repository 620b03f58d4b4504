#pragma once
// Position reports of a fleet on PostgreSQL, written in batches: one thread
// takes every report waiting and writes them with one statement (the
// columns as arrays, the units' rows brought up to date in the same
// statement), then answers each. A report is answered only once the batch
// holding it is committed; while one batch commits the next gathers, so a
// batch holds what came during the last commit.
//
// A batch that fails is written again report by report, so one report the
// database refuses fails alone.
#include "office/protocol/RtkReport.h"
#include "office/store/Database.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::office {

class PositionBatches {
public:
    explicit PositionBatches(Database& db);
    ~PositionBatches(); // writes what waits, then ends
    PositionBatches(const PositionBatches&) = delete;
    PositionBatches& operator=(const PositionBatches&) = delete;

    // Stores the report, received at `received` (ms since 1970), and
    // returns once it is committed. Throws DbError when it is not stored.
    void save(const PositionRecord& report, std::int64_t received);

    // Reports in the largest batch so far (the load generator prints it).
    std::size_t largestBatch() const;

private:
    struct Job {
        const PositionRecord* report = nullptr;
        std::int64_t received = 0;
        std::exception_ptr error;
        bool done = false;
    };
    void run();
    void write(QSqlDatabase& db, const std::vector<Job*>& batch);

    Database& db_;
    mutable std::mutex lock_;
    std::condition_variable wake_;     // reports waiting, or the end
    std::condition_variable finished_; // a batch answered
    std::deque<Job*> queue_;
    bool stopping_ = false;
    std::size_t largest_ = 0;
    std::thread thread_;
};

} // namespace kv::office
