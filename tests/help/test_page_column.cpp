// The page column: centring, stacking, and the limits of the scroll keys.
#include "help/core/HelpSettings.h"
#include "help/core/PageColumn.h"

#include <gtest/gtest.h>

using kv::help::PageColumn;

TEST(PageColumn, StacksPagesTwentyPixelsApartAndCentresEach)
{
    PageColumn col;
    col.add(0, {600, 400}, 848);
    col.add(1, {101, 300}, 848); // odd remainder: the left edge is cut, not rounded
    col.add(3, {901, 50}, 848);  // wider than the area: a negative left, cut towards zero
    ASSERT_EQ(col.count(), 3);
    EXPECT_EQ(col.rect(0), QRect(124, 0, 600, 400));
    EXPECT_EQ(col.rect(1), QRect(373, 420, 101, 300));
    EXPECT_EQ(col.rect(2), QRect(-26, 740, 901, 50));
    EXPECT_EQ(col.number(2), 3);
}

TEST(PageColumn, ScrollUpStopsOnlyOnceTheFirstPageIsNoLongerAboveTheArea)
{
    PageColumn col;
    col.add(0, {100, 1000}, 800);
    EXPECT_FALSE(col.scrollUp()) << "fresh list";
    EXPECT_EQ(col.firstTop(), 0);

    for (int i = 0; i < 3; ++i)
        col.scrollDown();
    EXPECT_EQ(col.firstTop(), -600);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(col.scrollUp());
    EXPECT_EQ(col.firstTop(), 0);
    EXPECT_FALSE(col.scrollUp());
    EXPECT_EQ(col.firstTop(), 0);

    // A drag can leave the column off the step grid: one step then opens a gap above the first page.
    col.drag(-50);
    EXPECT_TRUE(col.scrollUp());
    EXPECT_EQ(col.firstTop(), 150);
    EXPECT_FALSE(col.scrollUp());
}

TEST(PageColumn, ScrollDownHasNoEndAndMovesEveryPage)
{
    PageColumn col;
    col.add(0, {100, 100}, 800);
    col.add(1, {100, 100}, 800);
    for (int i = 0; i < 10; ++i)
        col.scrollDown();
    EXPECT_EQ(col.rect(0).top(), -2000);
    EXPECT_EQ(col.rect(1).top(), -2000 + 120);
}

TEST(PageColumn, NoPagesMeansTheKeysChangeNothingVisible)
{
    PageColumn col;
    EXPECT_FALSE(col.scrollUp());
    col.scrollDown();
    EXPECT_EQ(col.firstTop(), 0);
    EXPECT_EQ(col.pageAt({10, 10}), -1);
}

TEST(PageColumn, PageAtFollowsTheScroll)
{
    PageColumn col;
    col.add(0, {200, 100}, 200);
    col.add(1, {200, 100}, 200);
    EXPECT_EQ(col.pageAt({10, 50}), 0);
    EXPECT_EQ(col.pageAt({10, 110}), -1) << "the gap between pages";
    EXPECT_EQ(col.pageAt({10, 130}), 1);
    col.drag(-120);
    EXPECT_EQ(col.pageAt({10, 10}), 1);
}

TEST(HelpWindowRect, LeavesTheRightStripFree)
{
    struct Case {
        QSize screen;
        bool big;
        QRect expected;
    };
    const Case cases[] = {
        {{1024, 768}, true, {0, 0, 764, 768}},
        {{1024, 768}, false, {0, 0, 864, 768}},
        {{800, 600}, false, {0, 0, 640, 600}},
        {{1920, 1080}, true, {0, 0, 1660, 1080}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::help::helpWindowRect(c.screen, c.big), c.expected) << c.screen.width() << " big=" << c.big;
}
