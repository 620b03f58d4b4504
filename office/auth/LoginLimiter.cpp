/*
 * Counts recent failed logins per address and per user name, each in its own map from key to the
 * times of its last failures, and tells how long an attempt must wait. waitBefore and failed read
 * the clock once under the lock and use both maps with that time. succeeded drops only the name's
 * entry. Each deque holds at most kMaxFailures times, oldest first, so its front decides when the
 * window frees again.
 */
#include "office/auth/LoginLimiter.h"

#include <algorithm>
#include <vector>

namespace kv::office {

LoginLimiter::LoginLimiter(Clock clock)
    : clock_(std::move(clock))
{
}

// Example: failures at 0, 10, 20, 30 and 40 ms, now 100000; none is older than the window, five
// are kept, so the wait is 0 + 300000 - 100000 = 200000 ms.
std::int64_t LoginLimiter::wait(Failures& failures, const QString& key, std::int64_t now)
{
    const auto it = failures.find(key);
    if (it == failures.end())
        return 0;
    std::deque<std::int64_t>& times = it->second;
    // With <=, a failure exactly kWindowMs old no longer counts.
    while (!times.empty() && times.front() <= now - kWindowMs)
        times.pop_front();
    if (times.empty()) {
        failures.erase(it);
        return 0;
    }
    if (int(times.size()) < kMaxFailures)
        return 0;
    return times.front() + kWindowMs - now;
}

std::int64_t LoginLimiter::waitBefore(const QString& address, const QString& name)
{
    std::lock_guard guard(lock_);
    const std::int64_t now = clock_();
    // The larger wait wins, so either a blocked address or a blocked name holds the attempt.
    return std::max(wait(byAddress_, address, now), wait(byName_, name, now));
}

void LoginLimiter::add(Failures& failures, const QString& key, std::int64_t now)
{
    // Pruning runs only when a new key would go past kMaxKeys; an existing key is always updated.
    if (failures.size() >= kMaxKeys && !failures.count(key)) {
        // Those out of the window first; if that is not enough, the older
        // half, at once, so that a flood costs a walk per thousands of
        // attempts, not per attempt.
        std::erase_if(failures, [now](const auto& entry) { return entry.second.back() <= now - kWindowMs; });
        // Every kept deque has at least one time, since add pushes right after creating one and
        // wait erases emptied ones, so back() is defined.
        if (failures.size() >= kMaxKeys) {
            std::vector<std::int64_t> newest;
            newest.reserve(failures.size());
            for (const auto& entry : failures)
                newest.push_back(entry.second.back());
            // The median of the newest times; for newest {1, 2, 3, 4} the cut is 3, and the keys
            // at 1 and 2 go.
            auto middle = newest.begin() + std::ptrdiff_t(newest.size() / 2);
            std::nth_element(newest.begin(), middle, newest.end());
            const std::int64_t cut = *middle;
            // When no key is older than the cut, one key is still erased, so the new key always
            // finds room.
            if (std::erase_if(failures, [cut](const auto& entry) { return entry.second.back() < cut; }) == 0)
                failures.erase(failures.begin()); // all of one millisecond
        }
    }
    std::deque<std::int64_t>& times = failures[key];
    times.push_back(now);
    // Trimming keeps the front as the kMaxFailures-th most recent failure, which is what wait
    // measures from.
    while (int(times.size()) > kMaxFailures)
        times.pop_front();
}

void LoginLimiter::failed(const QString& address, const QString& name)
{
    std::lock_guard guard(lock_);
    const std::int64_t now = clock_();
    add(byAddress_, address, now);
    add(byName_, name, now);
}

void LoginLimiter::succeeded(const QString& name)
{
    std::lock_guard guard(lock_);
    // The address's failures stay, so a right password does not clear the address.
    byName_.erase(name);
}

std::size_t LoginLimiter::keys()
{
    std::lock_guard guard(lock_);
    return byAddress_.size() + byName_.size();
}

} // namespace kv::office
