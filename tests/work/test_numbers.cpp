/*
 * Tests the decimal helpers that track values pass through. truncateTo cuts to a number of
 * decimals without rounding, and it must not drop the last unit of a value already at that
 * precision. parseDecimal must accept and refuse the same texts as parseReal, with the same
 * result. Text from formatGeneralTo, using a comma separator, must parse back to the identical
 * double.
 */
#include "common/NumberForm.h"
#include "work/core/DecimalParse.h"

#include <gtest/gtest.h>

#include <random>

using namespace kv;
using namespace kv::work;

// Regression: cutting a value that has no more decimals than kept lost a unit
// (1.15 held as 1.1499999... gave 1.149), so a registry area shrank each time
// it was read back and written again.
TEST(TruncateTo, ValuesAlreadyAtThePrecisionStayWhole)
{
    EXPECT_EQ(formatGeneral(truncateTo(1.15, 3)), "1,15");
    EXPECT_EQ(formatGeneral(truncateTo(1.15, 2)), "1,15");
    EXPECT_EQ(formatGeneral(truncateTo(0.29, 2)), "0,29");
    EXPECT_EQ(formatGeneral(truncateTo(4.35, 2)), "4,35");
    EXPECT_EQ(formatGeneral(truncateTo(-1.15, 2)), "-1,15");
    // Still a cut, not a rounding.
    EXPECT_EQ(formatGeneral(truncateTo(1520.46, 1)), "1520,4");
    EXPECT_EQ(formatGeneral(truncateTo(12.38, 1)), "12,3");
    EXPECT_EQ(formatGeneral(truncateTo(0.06426, 3)), "0,064");
    EXPECT_EQ(formatGeneral(truncateTo(1.1499, 2)), "1,14");
    EXPECT_EQ(formatGeneral(truncateTo(-2.77, 1)), "-2,7");
    EXPECT_EQ(formatGeneral(truncateTo(499789.3580328349, 3)), "499789,358");
    // Every value written with three decimals comes back unchanged.
    for (int i = 0; i < 100000; ++i) {
        // i / 1000.0 is the double nearest a three-decimal value; 1150 gives 1.15, held just below
        // it, and truncateTo must return that same double rather than its neighbour 1.149.
        const double v = i / 1000.0;
        ASSERT_EQ(truncateTo(v, 3), v) << i;
    }
}

TEST(ParseDecimal, AcceptsWhatTheGeneralReaderAcceptsWithTheSameResult)
{
    // The list mixes texts that may be accepted with texts that may be refused. The refused kind
    // includes an empty text, a lone sign or comma, a dot separator, blanks, a dangling exponent
    // and trailing letters. Only agreement with parseReal is checked, not which side each text
    // falls on.
    const char* texts[] = {"0",        "-0",       "12",         "12,3",    "-12,3", "+7",      ",5",
                           "5,",       "5530,1234", "03859,8000", "6153123,525", "0,000001", "1E5", "1,5e-3",
                           "12345678901234567890", "1,2345678901234567", "", ",", "-", "1.5", "1,5,", "a", "1 ",
                           " 1", "1e", "--1", "1,5E+2x"};
    for (const char* t : texts) {
        double a = -1;
        const bool ok = parseDecimal(t, &a);
        const auto b = parseReal(std::string_view(t));
        EXPECT_EQ(ok, b.has_value()) << t;
        if (ok && b) {
            EXPECT_EQ(a, *b) << t;
        }
    }
    // Unlike parseDecimal, the trimmed form skips the spaces and tab around the number.
    double v = 0;
    EXPECT_TRUE(parseDecimalTrimmed("  12,5\t", &v));
    EXPECT_EQ(v, 12.5);
}

TEST(ParseDecimal, RoundTripsTheGeneralForm)
{
    // A fixed seed keeps the 200000 values the same on every run.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coord(0, 9e6);
    for (int i = 0; i < 200000; ++i) {
        // Multiplying by 1000, truncating and dividing once gives values of at most three decimals
        // up to 9e6, the shape of the file's plane coordinates.
        const double x = std::trunc(coord(rng) * 1000) / 1000;
        char buf[48];
        // The view is built from the returned length n, so only the written characters are parsed.
        const int n = formatGeneralTo(buf, x, ',');
        double back = -1;
        ASSERT_TRUE(parseDecimal(std::string_view(buf, std::size_t(n)), &back)) << buf;
        ASSERT_EQ(back, x) << buf;
    }
}
