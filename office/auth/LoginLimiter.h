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
    std::size_t keys();

    static constexpr int kMaxFailures = 5;
    static constexpr std::int64_t kWindowMs = 5 * 60 * 1000;
    // Addresses and names kept at most, each; the oldest are forgotten
    // beyond it, so a flood of made-up names cannot fill the memory.
    static constexpr std::size_t kMaxKeys = 10000;

private:
    using Failures = std::map<QString, std::deque<std::int64_t>>; // times of the last failures, oldest first
    static std::int64_t wait(Failures& failures, const QString& key, std::int64_t now);
    static void add(Failures& failures, const QString& key, std::int64_t now);

    Clock clock_;
    std::mutex lock_;
    // Apart, so that a flood of made-up names never pushes an address out.
    Failures byAddress_;
    Failures byName_;
};

} // namespace kv::office
