/*
 * Tests TrackStore, a point store whose length comes from trackCapacity of the map size but whose
 * memory is taken in blocks of kBlockSize points only when an entry is written through at(), along
 * with the ten-character PointText and the UTC conversions of TrackTime.
 */
#include "work/core/TrackStore.h"

#include <gtest/gtest.h>

using namespace kv::work;

TEST(TrackStore, CapacityIsALimitNotAnAllocation)
{
    static_assert(sizeof(TGBASE) <= 80, "a stored point stays compact");
    TrackStore s;
    // Map size 2 gives a length of 9,000,000 entries, yet nothing is allocated until the first
    // write.
    s.reset(trackCapacity(2));
    EXPECT_EQ(s.length(), 9000000u);
    EXPECT_EQ(s.bytesAllocated(), 0u);
    EXPECT_EQ(s[8999999].X, 0); // an entry never stored reads empty
    s.at(5).X = 12.5;
    EXPECT_EQ(s[5].X, 12.5);
    // A single write through at() allocates exactly one block.
    EXPECT_EQ(s.bytesAllocated(), TrackStore::kBlockSize * sizeof(TGBASE));
    // Growing keeps what is stored; shrinking forgets beyond the new length.
    s.at(20000).Y = 3;
    s.setLength(10);
    s.setLength(30000);
    EXPECT_EQ(s[5].X, 12.5);
    // Shrinking to 10 dropped the point at 20000, so growing back reads it empty, while index 5,
    // inside the kept length, keeps its value.
    EXPECT_EQ(s[20000].Y, 0);
    s.clear();
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.bytesAllocated(), 0u);
}

TEST(TrackStore, CapacityByMapSize)
{
    EXPECT_EQ(trackCapacity(0), 90000u);
    EXPECT_EQ(trackCapacity(1), 900000u);
    EXPECT_EQ(trackCapacity(2), 9000000u);
    // Map sizes outside 0..2 fall back to the 90,000 points of size 0.
    EXPECT_EQ(trackCapacity(3), 90000u);
    EXPECT_EQ(trackCapacity(-1), 90000u);
}

TEST(TrackStore, PointTextAndTime)
{
    PointText t;
    EXPECT_TRUE(t.empty());
    t.assign(std::string_view("0,9"));
    EXPECT_EQ(t.toQString(), "0,9");
    t.assign(QStringLiteral("123456789012345"));
    EXPECT_EQ(t.view(), "1234567890"); // cut to ten characters
    t.assign(std::string_view(""));
    EXPECT_TRUE(t.empty());

    TrackTime tt = 0;
    ASSERT_TRUE(makeTrackTime(2012, 6, 15, 12, 35, 19, &tt));
    EXPECT_EQ(trackTimeToDateTime(tt), QDateTime(QDate(2012, 6, 15), QTime(12, 35, 19), Qt::UTC));
    // The round trip through QDateTime returns the same TrackTime.
    EXPECT_EQ(trackTimeFromDateTime(trackTimeToDateTime(tt)), tt);
    EXPECT_TRUE(makeTrackTime(2024, 2, 29, 0, 0, 0, &tt));
    // 2023 is not a leap year; hour 24 and day 0 are rejected too.
    EXPECT_FALSE(makeTrackTime(2023, 2, 29, 0, 0, 0, &tt));
    EXPECT_FALSE(makeTrackTime(2012, 13, 1, 0, 0, 0, &tt));
    EXPECT_FALSE(makeTrackTime(2012, 1, 1, 24, 0, 0, &tt));
    EXPECT_FALSE(makeTrackTime(2012, 1, 0, 0, 0, 0, &tt));
}
