// Command texts, the pad's speed codes and what a press or a release sends.
#include "turret/core/TouchPad.h"
#include "turret/core/TurretCommands.h"

#include <gtest/gtest.h>

using namespace kv::turret;

TEST(TurretCommands, PadSpeedCodeFallsWithDistanceExceptAtTheClampedEdge)
{
    // Each pair is (offset, code). Codes fall in bands of 10 px of magnitude: under 10 gives 20,
    // then 10, 5, 2 and 1 up to 49. At 50, the clamped edge, the code is 2 again, and negative
    // offsets use their magnitude.
    const std::pair<int, int> cases[] = {
        {0, 20}, {9, 20}, {10, 10}, {19, 10}, {20, 5}, {29, 5}, {30, 2},
        {39, 2}, {40, 1}, {45, 1}, {49, 1}, {50, 2}, {-45, 1}, {-50, 2}, {-10, 10},
    };
    for (auto [d, code] : cases)
        EXPECT_EQ(padSpeedCode(d), code) << "d=" << d;
}

TEST(TurretCommands, ArrowsCarryTheSlidersAndTheirDirections)
{
    // Left and Right send TURN_V, while Up and Down send TURN_H. The fields are speed, steps and
    // direction, with 1 for Left and Down.
    EXPECT_EQ(arrowCommand(Arrow::Left, 2, 100), QStringLiteral("$TURN_V,STEP,2,100,1;"));
    EXPECT_EQ(arrowCommand(Arrow::Right, 2, 100), QStringLiteral("$TURN_V,STEP,2,100,0;"));
    EXPECT_EQ(arrowCommand(Arrow::Up, 2, 100), QStringLiteral("$TURN_H,STEP,2,100,0;"));
    EXPECT_EQ(arrowCommand(Arrow::Down, 50, 10000), QStringLiteral("$TURN_H,STEP,50,10000,1;"));
}

TEST(TurretCommands, PadCommandsUseOneStepForVAndHundredForH)
{
    // Vertical pad commands always use 1 step and horizontal ones 100. The speed code comes from
    // the offset, and a negative offset gives direction 1.
    EXPECT_EQ(padCommandV(45), QStringLiteral("$TURN_V,STEP,1,1,0;"));
    EXPECT_EQ(padCommandV(-5), QStringLiteral("$TURN_V,STEP,20,1,1;"));
    EXPECT_EQ(padCommandH(-50), QStringLiteral("$TURN_H,STEP,2,100,1;"));
    EXPECT_EQ(padCommandH(25), QStringLiteral("$TURN_H,STEP,5,100,0;")) << "below the centre is direction 0";
    EXPECT_EQ(fire(), QStringLiteral("$TURN_H,FIRE,100;"));
}

TEST(TouchPad, PressesAndReleasesPlanTheirCommands)
{
    // A stop is a STEP command with all three numbers 0.
    const QString stopH = QStringLiteral("$TURN_H,STEP,0,0,0;");
    const QString stopV = QStringLiteral("$TURN_V,STEP,0,0,0;");
    struct Case {
        const char* what;
        QPoint at;
        QPoint measured;
        QPoint clamped;
        std::vector<PadStep> steps;
    };
    // Taking the centre as (80, 80), the press at (125, 80) measures (45, 0). -70 clamps to -50,
    // and (79, -80) clamps to (50, -50). Each step is a (wait in ms, command) pair, and an axis at
    // 0 is sent a stop after a 100 ms wait. The centre plans nothing.
    const Case cases[] = {
        {"45 px right", {125, 80}, {45, 0}, {45, 0}, {{100, stopH}, {0, "$TURN_V,STEP,1,1,0;"}}},
        {"70 px above", {80, 10}, {0, -70}, {0, -50}, {{0, "$TURN_H,STEP,2,100,1;"}, {100, stopV}}},
        {"both axes", {60, 115}, {-20, 35}, {-20, 35}, {{0, "$TURN_H,STEP,2,100,0;"}, {0, "$TURN_V,STEP,5,1,1;"}}},
        {"corner", {159, 0}, {79, -80}, {50, -50}, {{0, "$TURN_H,STEP,2,100,1;"}, {0, "$TURN_V,STEP,2,1,0;"}}},
        {"centre", {80, 80}, {0, 0}, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        TouchPad pad;
        EXPECT_EQ(pad.press(c.at), c.measured) << c.what;
        EXPECT_EQ(pad.settle(), c.steps) << c.what;
        EXPECT_EQ(pad.offset(), c.clamped) << c.what;
    }
}

TEST(TouchPad, ReleaseAfterAPressOffCentreStopsBothAxesTwice)
{
    const QString stopH = QStringLiteral("$TURN_H,STEP,0,0,0;");
    const QString stopV = QStringLiteral("$TURN_V,STEP,0,0,0;");
    TouchPad pad;
    pad.press({125, 80});
    ASSERT_FALSE(pad.settle().empty());
    // markSent() records the offsets as sent, and the release's plan is measured against them.
    pad.markSent();
    pad.release();
    // After the release, both axes get a stop twice, each stop after a 100 ms wait.
    const std::vector<PadStep> expected{{100, stopH}, {100, stopV}, {100, stopH}, {100, stopV}};
    EXPECT_EQ(pad.settle(), expected);
    pad.markSent();
    pad.release();
    EXPECT_TRUE(pad.settle().empty()) << "a second release sends nothing";
}

TEST(TouchPad, OffsetsNotSentAreSentAgainOnTheNextPress)
{
    TouchPad pad;
    pad.press({125, 80});
    // Without markSent(), the last-sent offsets stay at the centre.
    ASSERT_FALSE(pad.settle().empty()); // the line failed: no markSent()
    pad.release();
    // A release returns to the centre, which equals what was last sent, so nothing is planned.
    EXPECT_TRUE(pad.settle().empty()) << "back at the offsets last sent (the centre)";
    pad.press({125, 80});
    EXPECT_FALSE(pad.settle().empty());
    pad.markSent();
    // After markSent(), an identical press plans nothing.
    pad.press({125, 80});
    EXPECT_TRUE(pad.settle().empty()) << "the same offsets as last sent";
}
