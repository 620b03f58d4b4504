/*
 * Funnels position reports from many calling threads to one writer thread, which stores each batch
 * with a single prepared statement. save queues a pointer to a Job on its own stack and blocks on
 * finished_ until the writer marks that job done. run takes up to kMaxBatch jobs under lock_,
 * releases the lock while writing, then sets done (and error) on each job and wakes every waiter.
 * write turns a batch into nineteen column arrays for kBatchSql. queue_, stopping_, largest_ and
 * each Job's fields are shared under lock_.
 */
#include "office/store/PositionBatches.h"

#include "office/store/PgDirect.h"

namespace kv::office {
namespace {

// Enough for a fleet's second without a statement of unbounded size.
constexpr std::size_t kMaxBatch = 2000;

// One statement, so one commit, for the whole batch. The report ids are
// drawn first, so that each unit's row can point to its latest report in
// the same statement; the units' rows are taken in one order (val, num), so
// the batches of two servers never wait for each other in a circle; and a
// unit's row keeps the larger of two ids and times, whichever batch
// commits first.
constexpr const char* kBatchSql =
    "WITH r AS MATERIALIZED ("
    " SELECT t.*, nextval('positions_id_seq') AS pid"
    " FROM unnest($1::text[], $2::text[], $3::bigint[], $4::float8[], $5::float8[], $6::bigint[], $7::text[], $8::text[],"
    "  $9::float8[], $10::float8[], $11::int[], $12::int[], $13::text[], $14::text[], $15::text[], $16::text[], $17::text[],"
    "  $18::text[], $19::text[])"
    " AS t(val, num, received, lat, lon, fix_time, status, mode, speed_kmh, course_deg, gps_sats, glonass_sats, wgs84_lat,"
    "  wgs84_long, wgs84_date, wgs84_time, nmea_rmc, nmea_gpgsv, nmea_glgsv)),"
    " u AS (INSERT INTO units AS x (val, num, first_seen, last_report, last_position_id)"
    "  SELECT DISTINCT ON (val, num) val, num, received, received, pid FROM r ORDER BY val, num, pid DESC"
    "  ON CONFLICT (val, num) DO UPDATE SET last_report = GREATEST(x.last_report, excluded.last_report),"
    "  last_position_id = GREATEST(x.last_position_id, excluded.last_position_id)"
    "  RETURNING x.id, x.val, x.num)"
    " INSERT INTO positions (id, unit_id, received, lat, lon, fix_time, status, mode, speed_kmh, course_deg, gps_sats,"
    "  glonass_sats, wgs84_lat, wgs84_long, wgs84_date, wgs84_time, nmea_rmc, nmea_gpgsv, nmea_glgsv)"
    " SELECT r.pid, u.id, r.received, r.lat, r.lon, r.fix_time, r.status, r.mode, r.speed_kmh, r.course_deg, r.gps_sats,"
    "  r.glonass_sats, r.wgs84_lat, r.wgs84_long, r.wgs84_date, r.wgs84_time, r.nmea_rmc, r.nmea_gpgsv, r.nmea_glgsv"
    " FROM r JOIN u ON u.val = r.val AND u.num = r.num";

} // namespace

// thread_ is declared last, so every other member is built before run starts.
PositionBatches::PositionBatches(Database& db)
    : db_(db)
    , thread_([this] { run(); })
{
}

PositionBatches::~PositionBatches()
{
    {
        std::lock_guard guard(lock_);
        // stopping_ is set under the lock so that run's wait predicate sees it. run still writes
        // whatever is queued, since it returns only on an empty queue.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PositionBatches::save(const PositionRecord& report, std::int64_t received)
{
    // The Job and the report are held by pointer. They outlive the writer's use because save
    // blocks until the writer sets done, which is the writer's last touch of the Job.
    Job job;
    job.report = &report;
    job.received = received;
    std::unique_lock guard(lock_);
    // run returns once it is stopping and the queue is empty, so a job queued after that would
    // never be written.
    if (stopping_)
        throw DbError("the server is stopping");
    queue_.push_back(&job);
    wake_.notify_one();
    // finished_ is notified once per batch, so each waiter checks its own done flag.
    finished_.wait(guard, [&] { return job.done; });
    if (job.error)
        std::rethrow_exception(job.error);
}

std::size_t PositionBatches::largestBatch() const
{
    std::lock_guard guard(lock_);
    return largest_;
}

void PositionBatches::write(QSqlDatabase& db, const std::vector<Job*>& batch)
{
    // Each element oid must match what pg::text, int8, float8 and int4 produce (25, 20, 701, 23),
    // or Array::add throws.
    pg::Array val(25), num(25), received(20), lat(701), lon(701), fixTime(20), status(25), mode(25), speed(701), course(701),
        gps(23), glonass(23), wlat(25), wlong(25), wdate(25), wtime(25), rmc(25), gpgsv(25), glgsv(25);
    for (const Job* j : batch) {
        const PositionRecord& p = *j->report;
        val.add(pg::text(p.unit.val));
        num.add(pg::text(p.unit.num));
        received.add(pg::int8(j->received));
        lat.add(pg::float8(p.lat));
        lon.add(pg::float8(p.lon));
        fixTime.add(pg::int8(p.fixTime));
        status.add(pg::text(p.status));
        mode.add(pg::text(p.mode));
        speed.add(pg::float8(p.speedKmh));
        course.add(pg::float8(p.courseDeg));
        gps.add(pg::int4(p.gpsSats));
        glonass.add(pg::int4(p.glonassSats));
        wlat.add(pg::text(p.wgs84Lat));
        wlong.add(pg::text(p.wgs84Long));
        wdate.add(pg::text(p.wgs84Date));
        wtime.add(pg::text(p.wgs84Time));
        rmc.add(pg::text(p.rmc));
        gpgsv.add(pg::text(p.gpgsv));
        glgsv.add(pg::text(p.glgsv));
    }
    // The arrays follow the $1 to $19 order of kBatchSql's unnest. Because the name selects one
    // prepared plan per connection, the column types must never change.
    pg::execPrepared(db, "office_positions", kBatchSql,
             {val.value(), num.value(), received.value(), lat.value(), lon.value(), fixTime.value(), status.value(), mode.value(),
              speed.value(), course.value(), gps.value(), glonass.value(), wlat.value(), wlong.value(), wdate.value(), wtime.value(),
              rmc.value(), gpgsv.value(), glgsv.value()});
}

void PositionBatches::run()
{
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return; // stopping, nothing left
        std::vector<Job*> batch;
        // With 4500 reports waiting, three turns write batches of 2000, 2000 and 500.
        while (!queue_.empty() && batch.size() < kMaxBatch) {
            batch.push_back(queue_.front());
            queue_.pop_front();
        }
        largest_ = std::max(largest_, batch.size());
        // The lock is released for the write, so new reports can queue and form the next batch.
        guard.unlock();
        try {
            QSqlDatabase db = db_.connection();
            try {
                write(db, batch);
            } catch (const DbError&) {
                // A lone report's error goes straight to the outer catch; retrying it alone would
                // repeat the same statement.
                if (batch.size() == 1)
                    throw;
                // One report may have spoilt the batch: each on its own.
                for (Job* j : batch) {
                    try {
                        // In the retry, a failure marks only that report; the others can still
                        // commit.
                        QSqlDatabase alone = db_.connection();
                        write(alone, {j});
                    } catch (...) {
                        j->error = std::current_exception();
                    }
                }
            }
        } catch (...) {
            // Reached when getting a connection fails, a lone report fails, or the batch throws
            // something other than DbError. Every job in the batch gets this error.
            for (Job* j : batch)
                j->error = std::current_exception();
        }
        guard.lock();
        // done is set under the lock before notify_all, so a waiter cannot miss the change.
        for (Job* j : batch)
            j->done = true;
        finished_.notify_all();
    }
}

} // namespace kv::office
