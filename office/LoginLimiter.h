#pragma once
// Bounds password guessing: after kMaxFailures wrong passwords within
// kWindowMs from one address, or for one user name, further attempts from
// there or for that name are refused without looking at the password until
// the oldest failure leaves the window. A right password clears its name.
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace kv::office {

class LoginLimiter {
public:
    using Clock = std::function<std::int64_t()>; // ms

    explicit LoginLimiter(Clock clock);

    // 0 when an attempt may go on; else the ms until one may.
    std::int64_t waitBefore(const QString& address, const QString& name);
    void failed(const QString& address, const QString& name);
    void succeeded(const QString& name);

    static constexpr int kMaxFailures = 5;
    static constexpr std::int64_t kWindowMs = 5 * 60 * 1000;
    // Keys kept at most; the oldest are forgotten beyond it, so a flood of
    // made-up names cannot fill the memory.
    static constexpr std::size_t kMaxKeys = 10000;

private:
    std::int64_t wait(const QString& key, std::int64_t now);
    void add(const QString& key, std::int64_t now);

    Clock clock_;
    std::mutex lock_;
    std::map<QString, std::deque<std::int64_t>> failures_; // key: "a:" address or "n:" name
};

} // namespace kv::office
