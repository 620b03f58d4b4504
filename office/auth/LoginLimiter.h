#pragma once
// Bounds password guessing without letting a guesser lock a manager out.
// Every attempt is counted in the database before its password is looked
// at, so parallel attempts, and attempts through other servers, count too:
//   - kPairMax attempts per address and name within kWindowMs: past them
//     that address may not try that name until the window ends;
//   - kAddressMax attempts per address within the window, whatever names;
//   - for one name from anywhere, past kNameSlowAfter attempts in the
//     window, one attempt per kNameSpacingMs: slowed, never closed.
// A browser that has logged in as the name before (a trusted device) is
// counted on its own (kPairMax per device and name) and neither slowed nor
// stopped by the others' attempts, so guesses from elsewhere, even from the
// manager's own address, do not keep the manager out. A right password
// takes its attempt back and clears its pair.
#include "office/store/LoginLimitStore.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kv::office {

class LoginLimiter {
public:
    using Clock = std::function<std::int64_t()>; // ms

    LoginLimiter(Database& db, Clock clock);

    struct Attempt {
        std::int64_t waitMs = 0; // 0: the password may be checked; else refused, try again after this
        std::vector<LoginCounter> counters;
    };
    // trustedDevice: the hash of the token of a browser that logged in as
    // this name before, empty for none.
    Attempt begin(const QString& address, const QString& name, const QString& trustedDevice = {});
    void succeeded(const Attempt& attempt);
    void failed(const Attempt& attempt);

    static constexpr int kPairMax = 5;
    static constexpr int kAddressMax = 30;
    static constexpr int kNameSlowAfter = 10;
    static constexpr std::int64_t kNameSpacingMs = 2000;
    static constexpr std::int64_t kWindowMs = 5 * 60 * 1000;

private:
    LoginLimitStore store_;
    Clock clock_;
};

} // namespace kv::office
