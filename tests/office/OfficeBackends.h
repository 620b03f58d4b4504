#pragma once
// The two databases every office test runs against: SQLite in the data
// folder, and PostgreSQL in a cluster this test program starts once and
// throws away at its end (one new database per test).
#include "OfficeProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kv::test {

enum class Backend { Sqlite, Postgres };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

inline PgCluster& sharedCluster()
{
    static std::unique_ptr<PgCluster> cluster = std::make_unique<PgCluster>();
    return *cluster;
}

// The kvOffice options of a fresh store on backend; empty and a skip
// message when PostgreSQL is not there.
inline QStringList backendOptions(Backend backend, QString& failure)
{
    if (backend == Backend::Sqlite)
        return {};
    PgCluster& pg = sharedCluster();
    if (!pg.ok()) {
        failure = pg.error();
        return {};
    }
    static int databases = 0;
    const QString url = pg.createDatabase(QStringLiteral("office_%1").arg(++databases));
    if (url.isEmpty()) {
        failure = pg.error();
        return {};
    }
    return {QStringLiteral("--db"), url};
}

} // namespace kv::test
