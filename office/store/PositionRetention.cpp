#include "office/store/PositionRetention.h"

#include <QSqlQuery>

#include <algorithm>

namespace kv::office {

std::int64_t removePositionsBefore(Database& db, std::int64_t cutoffMs, int batch, const std::function<bool()>& between)
{
    batch = std::max(1, batch);
    std::int64_t removed = 0;
    qint64 after = 0; // the reports up to this id are done
    for (;;) {
        // The next batch is a range of ids: the primary key finds it without
        // reading the reports past it, whatever their number.
        qint64 last = 0, lastReceived = 0;
        {
            QSqlDatabase c = db.connection();
            QSqlQuery q = exec(c, QStringLiteral("SELECT id, received FROM positions WHERE id > ? ORDER BY id LIMIT 1 OFFSET ?"),
                               {after, qint64(batch - 1)});
            if (q.next()) {
                last = q.value(0).toLongLong();
                lastReceived = q.value(1).toLongLong();
            } else {
                q.finish();
                const QVariant max = scalar(c, QStringLiteral("SELECT MAX(id) FROM positions WHERE id > ?"), {after});
                if (max.isNull() || !max.isValid())
                    break;
                last = max.toLongLong();
                lastReceived = cutoffMs; // the last batch
            }
        }
        db.transaction([&](QSqlDatabase& tx) {
            removed += exec(tx,
                            QStringLiteral("DELETE FROM positions WHERE id > ? AND id <= ? AND received < ? AND id NOT IN"
                                           " (SELECT last_position_id FROM units WHERE last_position_id IS NOT NULL)"),
                            {after, last, qint64(cutoffMs)})
                           .numRowsAffected();
        });
        after = last;
        // Reports are stored in the order they come: past the cutoff here,
        // the rest are newer.
        if (lastReceived >= cutoffMs)
            break;
        if (between && !between())
            break;
    }
    return removed;
}

namespace {
// Rows of one batch: a few milliseconds of the database's time.
constexpr int kBatchRows = 2000;
} // namespace

PositionRetention::PositionRetention(Database& db, int days, Report report, std::chrono::minutes every)
    : db_(db)
    , days_(days)
    , report_(std::move(report))
    , every_(every)
    , thread_([this] { run(); })
{
}

PositionRetention::~PositionRetention()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PositionRetention::run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock guard(lock_);
    while (!stopping_) {
        guard.unlock();
        const std::int64_t cutoff = nowMs() - std::int64_t(days_) * 86'400'000;
        Clock::time_point batchStart = Clock::now();
        // After each batch a pause as long as the batch took (10 ms at
        // least): the removal takes at most half of the database's time.
        const auto between = [&] {
            const auto took = Clock::now() - batchStart;
            std::unique_lock wait(lock_);
            wake_.wait_for(wait, std::max<Clock::duration>(took, std::chrono::milliseconds(10)), [&] { return stopping_; });
            batchStart = Clock::now();
            return !stopping_;
        };
        try {
            const std::int64_t removed = removePositionsBefore(db_, cutoff, kBatchRows, between);
            report_(QStringLiteral("removed %1 position reports older than %2 days").arg(removed).arg(days_));
        } catch (const std::exception& e) {
            report_(QStringLiteral("removing old position reports: %1").arg(QString::fromUtf8(e.what())));
        }
        guard.lock();
        wake_.wait_for(guard, every_, [&] { return stopping_; });
    }
}

} // namespace kv::office
