#pragma once
// Login attempts counted in the database, so that parallel attempts, and
// attempts through other servers on the same database, are all counted:
// each counter is a row (scope, subject) with the attempts of a window that
// starts with its first attempt.
#include "office/store/Database.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <vector>

namespace kv::office {

struct LoginCounter {
    QString scope;   // e.g. "pair", "address", "name"
    QString subject; // what is counted, within the scope
    int max = std::numeric_limits<int>::max(); // attempts a window lets through
    // Past slowAfter attempts in the window, at most one attempt per
    // spacingMs goes through (0: never slowed).
    int slowAfter = 0;
    std::int64_t spacingMs = 0;
};

class LoginLimitStore {
public:
    explicit LoginLimitStore(Database& db);

    // Counts one attempt on every counter at once if each lets it through;
    // else counts nothing and returns how long (ms) until the one that
    // stopped it would. 0: counted, go on. Atomic: of attempts made at the
    // same moment, only as many as the counters let through get 0.
    std::int64_t reserve(const std::vector<LoginCounter>& counters, std::int64_t now, std::int64_t windowMs);
    // Takes back one attempt of a counter (a right password is no guess).
    void takeBack(const LoginCounter& counter);
    // Forgets a counter.
    void clear(const LoginCounter& counter);
    // Removes the counters whose window ended before `before`.
    void purge(std::int64_t before);

private:
    Database& db_;
};

} // namespace kv::office
