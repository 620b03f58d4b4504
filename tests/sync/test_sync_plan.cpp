// Which fields the synchronisation sends: never sent, or processed after
// the last sending; hidden fields and fields sent since never.
#include "sync/core/SyncPlan.h"

#include "common/Cp1251.h"

#include <gtest/gtest.h>

using kv::IniDocument;
using kv::sync::fieldsToSend;

namespace {

std::vector<int> numbers(const QString& registry)
{
    std::vector<int> out;
    for (const auto& f : fieldsToSend(IniDocument::parse(kv::toCp1251(registry))))
        out.push_back(f.number);
    return out;
}

TEST(SyncPlan, SendsTheNeverSentAndTheChangedOnly)
{
    const QString registry = QStringLiteral(
        "[Fields]\nCount=8\nCurrent=0\n"
        // sent after its last processing: left alone
        "[0]\nName=A\nDate=10.12.2026\nTime=8:00:00\nEndDate=10.12.2026\nEndTime=9:00:00\nVisible=true\nSync=10.12.2026 9:30:00\n"
        // never sent (empty Sync)
        "[1]\nName=B\nDate=10.12.2026\nTime=8:00:00\nVisible=true\nSync=\n"
        // processed again after the sending
        "[2]\nName=C\nDate=10.12.2026\nTime=8:00:00\nEndDate=11.12.2026\nEndTime=7:00:00\nVisible=true\nSync=10.12.2026 9:30:00\n"
        // hidden, never sent
        "[3]\nName=D\nDate=10.12.2026\nTime=8:00:00\nVisible=false\n"
        // sent in the same second it was last processed: nothing new
        "[4]\nName=E\nDate=10.12.2026\nTime=8:00:00\nEndDate=10.12.2026\nEndTime=9:30:00\nVisible=true\nSync=10.12.2026 9:30:00\n"
        // a Sync that is not a date: sent again rather than lost
        "[5]\nName=F\nDate=10.12.2026\nTime=8:00:00\nVisible=true\nSync=вчера\n"
        // no Sync key at all (created by the field-work program)
        "[6]\nName=G\nDate=10.12.2026\nVisible=true\n"
        // no end: the start counts, and it is before the sending
        "[7]\nName=H\nDate=10.12.2026\nTime=8:00:00\nVisible=true\nSync=10.12.2026 8:00:01\n"
        // beyond Count: not a field
        "[8]\nName=I\nDate=10.12.2026\nTime=8:00:00\nVisible=true\n");
    EXPECT_EQ(numbers(registry), (std::vector<int>{1, 2, 5, 6}));
}

TEST(SyncPlan, CarriesWhatTheListShows)
{
    const auto fields = fieldsToSend(IniDocument::parse(kv::toCp1251(QStringLiteral(
        "[Fields]\nCount=1\n[0]\nName=ПОЛЕ 1\nDate=10.12.2026\nTime=8:00:00\nEndDate=11.12.2026\nEndTime=7:05:00\nVisible=true\nSync=10.12.2026 9:30:00\n"))));
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, QStringLiteral("ПОЛЕ 1"));
    EXPECT_EQ(fields[0].endDate, QStringLiteral("11.12.2026"));
    EXPECT_EQ(fields[0].endTime, QStringLiteral("7:05:00"));
    EXPECT_EQ(fields[0].lastSync, QStringLiteral("10.12.2026 9:30:00"));
}

TEST(SyncPlan, NoRegistryNothingToSend)
{
    EXPECT_TRUE(numbers(QString()).empty());
}

} // namespace
