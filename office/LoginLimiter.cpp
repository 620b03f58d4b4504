/*
 * Counts failed logins per address and per name in a map of timestamp queues, guarded by one
 * mutex, and answers how long a new attempt must wait.
 */
#include "LoginLimiter.h"

#include <algorithm>

namespace kv::office {

LoginLimiter::LoginLimiter(Clock clock)
    : clock_(std::move(clock))
{
}

std::int64_t LoginLimiter::wait(const QString& key, std::int64_t now)
{
    const auto it = failures_.find(key);
    if (it == failures_.end())
        return 0;
    std::deque<std::int64_t>& times = it->second;
    // Failures older than kWindowMs drop out. A key left with no failures is erased to keep the
    // map small.
    while (!times.empty() && times.front() <= now - kWindowMs)
        times.pop_front();
    if (times.empty()) {
        failures_.erase(it);
        return 0;
    }
    if (int(times.size()) < kMaxFailures)
        return 0;
    // Example: with five failures, the oldest at 1000, and now at 100000, the wait is 1000 +
    // 300000 - 100000 = 201000 ms.
    return times.front() + kWindowMs - now;
}

std::int64_t LoginLimiter::waitBefore(const QString& address, const QString& name)
{
    std::lock_guard guard(lock_);
    const std::int64_t now = clock_();
    return std::max(wait(QStringLiteral("a:") + address, now), wait(QStringLiteral("n:") + name, now));
}

void LoginLimiter::add(const QString& key, std::int64_t now)
{
    // A new key over the limit evicts, by linear scan, the key whose latest failure is oldest.
    // Known keys never evict.
    if (failures_.size() >= kMaxKeys && !failures_.count(key)) {
        // Forget the key whose newest failure is oldest.
        auto oldest = failures_.begin();
        for (auto it = failures_.begin(); it != failures_.end(); ++it)
            if (it->second.back() < oldest->second.back())
                oldest = it;
        failures_.erase(oldest);
    }
    std::deque<std::int64_t>& times = failures_[key];
    times.push_back(now);
    // Only the newest kMaxFailures are kept, since the wait depends only on the oldest of those.
    while (int(times.size()) > kMaxFailures)
        times.pop_front();
}

void LoginLimiter::failed(const QString& address, const QString& name)
{
    std::lock_guard guard(lock_);
    const std::int64_t now = clock_();
    add(QStringLiteral("a:") + address, now);
    add(QStringLiteral("n:") + name, now);
}

void LoginLimiter::succeeded(const QString& name)
{
    std::lock_guard guard(lock_);
    // Only the name's record is cleared; the address keeps its failures.
    failures_.erase(QStringLiteral("n:") + name);
}

} // namespace kv::office
