// The login limits as the database counts them, on SQLite and PostgreSQL,
// with a clock the test moves: a pair of address and name is stopped, a
// name is only slowed, a trusted browser is neither, attempts made at the
// same moment are all counted, and old counters go.
#include "OfficeBackends.h"
#include "OfficeStoreProbe.h"

#include "office/auth/LoginLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using kv::office::LoginLimiter;
using kv::test::Backend;

namespace {

class OfficeLoginLimits : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        QString failure;
        const QStringList options = kv::test::backendOptions(GetParam(), failure);
        if (!failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        probe = std::make_unique<kv::test::StoreProbe>(dir.path(), options);
        probe->db().migrate();
        limiter = std::make_unique<LoginLimiter>(probe->db(), [this] { return now.load(); });
    }
    std::int64_t attempt(const char* address, const char* name, const QString& device = {}, bool right = false)
    {
        const LoginLimiter::Attempt a = limiter->begin(QString::fromLatin1(address), QString::fromLatin1(name), device);
        if (a.waitMs == 0)
            right ? limiter->succeeded(a) : limiter->failed(a);
        return a.waitMs;
    }

    QTemporaryDir dir;
    std::unique_ptr<kv::test::StoreProbe> probe;
    std::unique_ptr<LoginLimiter> limiter;
    std::atomic<std::int64_t> now{1'700'000'000'000};
};

TEST_P(OfficeLoginLimits, APairIsStoppedANameOnlySlowedATrustedBrowserNeither)
{
    for (int i = 0; i < LoginLimiter::kPairMax; ++i, now += 1000)
        EXPECT_EQ(attempt("10.0.0.1", "anna"), 0) << i;
    // Stopped until the first attempt is kWindowMs old.
    EXPECT_EQ(attempt("10.0.0.1", "anna"), LoginLimiter::kWindowMs - LoginLimiter::kPairMax * 1000);
    // The name from elsewhere and the address for another name go on.
    EXPECT_EQ(attempt("10.0.0.2", "anna"), 0);
    EXPECT_EQ(attempt("10.0.0.1", "boris"), 0);

    // Past kNameSlowAfter attempts from anywhere, one per kNameSpacingMs.
    for (int i = LoginLimiter::kPairMax + 1; i < LoginLimiter::kNameSlowAfter; ++i)
        EXPECT_EQ(attempt(QByteArray("10.1.0." + QByteArray::number(i)).constData(), "anna"), 0) << i;
    EXPECT_EQ(attempt("10.2.0.1", "anna"), 0) << "the first slowed one goes through";
    EXPECT_EQ(attempt("10.2.0.2", "anna"), LoginLimiter::kNameSpacingMs);
    now += 500;
    EXPECT_EQ(attempt("10.2.0.3", "anna"), LoginLimiter::kNameSpacingMs - 500);
    now += LoginLimiter::kNameSpacingMs;
    EXPECT_EQ(attempt("10.2.0.3", "anna"), 0);
    // A browser that logged in as anna before: neither slowed nor stopped,
    // even from the stopped address; counted on its own.
    for (int i = 0; i < LoginLimiter::kPairMax; ++i)
        EXPECT_EQ(attempt("10.0.0.1", "anna", QStringLiteral("device-hash")), 0) << i;
    EXPECT_GT(attempt("10.0.0.1", "anna", QStringLiteral("device-hash")), 0);
    EXPECT_EQ(attempt("10.0.0.1", "anna", QStringLiteral("other-device")), 0);

    // The window passes: the pair goes on; a right password clears it.
    now += LoginLimiter::kWindowMs;
    EXPECT_EQ(attempt("10.0.0.1", "anna"), 0);
    for (int i = 0; i < LoginLimiter::kPairMax - 2; ++i)
        EXPECT_EQ(attempt("10.0.0.1", "anna"), 0);
    EXPECT_EQ(attempt("10.0.0.1", "anna", {}, true), 0);
    for (int i = 0; i < LoginLimiter::kPairMax; ++i)
        EXPECT_EQ(attempt("10.0.0.1", "anna"), 0) << i;
}

TEST_P(OfficeLoginLimits, AnAddressIsBoundedOverAllNamesAndOldCountersGo)
{
    for (int i = 0; i < LoginLimiter::kAddressMax; ++i)
        EXPECT_EQ(attempt("10.0.0.9", QByteArray("user" + QByteArray::number(i)).constData()), 0) << i;
    EXPECT_GT(attempt("10.0.0.9", "someone-else"), 0);
    EXPECT_EQ(attempt("10.0.0.8", "someone-else"), 0);
    EXPECT_GT(probe->rows(QStringLiteral("login_limits")), LoginLimiter::kAddressMax);
    // A window later the next failure takes the old counters away.
    now += LoginLimiter::kWindowMs + 1;
    EXPECT_EQ(attempt("10.0.0.7", "anna"), 0);
    EXPECT_EQ(probe->rows(QStringLiteral("login_limits")), 3); // the last attempt's pair, address and name
}

TEST_P(OfficeLoginLimits, AttemptsAtTheSameMomentAreAllCounted)
{
    constexpr int kAttempts = 24;
    std::atomic<int> ready{0};
    std::atomic<int> through{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kAttempts; ++i)
        threads.emplace_back([&] {
            ++ready;
            while (ready < kAttempts)
                std::this_thread::yield();
            if (limiter->begin(QStringLiteral("10.6.6.6"), QStringLiteral("anna")).waitMs == 0)
                ++through;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(through, LoginLimiter::kPairMax);
}

INSTANTIATE_TEST_SUITE_P(Office, OfficeLoginLimits, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

} // namespace
