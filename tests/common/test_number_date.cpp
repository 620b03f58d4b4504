/*
 * Checks the number and date text forms. Numbers are printed with a comma (or a dot) and at most
 * 15 significant digits, switching to an E exponent only at large or very small magnitudes.
 * parseReal accepts only that comma form. truncate and roundHalfEven turn doubles into integers,
 * saturating on out-of-range input. Dates are day.month.year and times are hour:minutes:seconds,
 * parsed back into optionals. The last test compares the fast digit writer against printf over
 * about 400000 values.
 */
#include "common/DateForm.h"
#include "common/NumberForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

using namespace kv;

TEST(NumberForm, GeneralFormTable)
{
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {12.30, "12,3"},
        {7.0, "7"},
        {0.0, "0"},
        {-0.0, "0"},
        {-0.5, "-0,5"},
        {0.1 + 0.2, "0,3"},                 // 15 significant digits hide the binary tail
        {truncateTo(1520.46, 1), "1520,4"}, // cut, not rounded
        {499789.358, "499789,358"},
        {6153123.525, "6153123,525"},
        {123456789012345.0, "123456789012345"},
        {0.00001, "0,00001"},
        {1.0 / 3.0, "0,333333333333333"},
        {2.0 / 3.0, "0,666666666666667"},
        {100, "100"},
        {1e15, "1E15"},
        {1.5e-6, "1,5E-6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatGeneral(c.value), QString::fromLatin1(c.text)) << c.text;
        // The dot form is the same text with the comma replaced.
        EXPECT_EQ(formatGeneralDot(c.value), QString::fromLatin1(c.text).replace(',', '.')) << c.text;
    }
}

TEST(NumberForm, ParseRealTable)
{
    struct Case { const char* text; bool ok; double value; };
    // Only a comma separates the fraction. A sign, a bare leading or trailing comma and an E
    // exponent are accepted. A dot, an incomplete exponent, embedded blanks, inf, nan and hex are
    // all rejected.
    const Case cases[] = {
        {"12,3", true, 12.3}, {"-0,5", true, -0.5}, {"7", true, 7}, {"+3", true, 3}, {",5", true, 0.5},
        {"5,", true, 5}, {"1,5E3", true, 1500}, {"1E-2", true, 0.01},
        {"1.5", false, 0}, {"", false, 0}, {"-", false, 0}, {",", false, 0}, {"1,5E", false, 0},
        {"abc", false, 0}, {"1 2", false, 0}, {"inf", false, 0}, {"nan", false, 0}, {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        const auto v = parseReal(QString::fromLatin1(c.text));
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // The value is compared only when a parse was both expected and produced.
        if (v && c.ok) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
}

TEST(NumberForm, TruncationAndBankersRounding)
{
    EXPECT_EQ(truncate(2.9), 2);
    EXPECT_EQ(truncate(-2.9), -2);
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    // Just above the tie, so this rounds up to 3 and not to the even 2.
    EXPECT_EQ(roundHalfEven(2.5000001), 3);
    // Numbers from damaged files.
    EXPECT_EQ(roundHalfEven(5.44444e+25), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(roundHalfEven(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(roundHalfEven(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(roundHalfEven(std::nan("")), 0);
}

TEST(DateForm, FormatsAndParses)
{
    EXPECT_EQ(formatDate(QDate(2026, 12, 1)), QStringLiteral("01.12.2026"));
    EXPECT_EQ(formatTime(QTime(9, 5, 7)), QStringLiteral("9:05:07"));
    EXPECT_EQ(formatTime(QTime(23, 0, 0)), QStringLiteral("23:00:00"));

    EXPECT_EQ(parseDate(u"11.12.2026"), QDate(2026, 12, 11));
    EXPECT_EQ(parseDate(u"1.2.2026"), QDate(2026, 2, 1));
    // The rejected inputs are an impossible day, the wrong separator, a missing year, empty text,
    // letters and a two-digit year. Single-digit day and month are accepted on input.
    for (const char16_t* bad : {u"31.02.2026", u"11-12-2026", u"11.12", u"", u"aa.bb.cccc", u"11.12.26"})
        EXPECT_FALSE(parseDate(bad).has_value()) << QString::fromUtf16(bad).toStdString();

    EXPECT_EQ(parseTime(u"9:05:07"), QTime(9, 5, 7));
    EXPECT_EQ(parseTime(u"09:05"), QTime(9, 5, 0));
    // Hour 24, minute 60, a lone hour, a non-digit field and a fourth field are all rejected. The
    // seconds may be left out.
    for (const char16_t* bad : {u"24:00:00", u"9:60:00", u"9", u"x:05:07", u"9:05:07:1"})
        EXPECT_FALSE(parseTime(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

TEST(DateForm, HoursCarryIntoTheCalendar)
{
    const auto start = parseDateTime(u"31.12.2026", u"23:30:00");
    ASSERT_TRUE(start);
    // 23:30 plus 3 hours crosses midnight and the year end: 01.01.2027 at 2:30:00.
    const QDateTime later = addHours(*start, 3);
    EXPECT_EQ(formatDate(later.date()), QStringLiteral("01.01.2027"));
    EXPECT_EQ(formatTime(later.time()), QStringLiteral("2:30:00"));
    // 2028 is a leap year, so going back 2 hours from 1:00 on 1 March lands on 29 February at
    // 23:00.
    const QDateTime earlier = addHours(*parseDateTime(u"01.03.2028", u"1:00:00"), -2);
    EXPECT_EQ(formatDate(earlier.date()), QStringLiteral("29.02.2028"));
    EXPECT_LT(*parseDateTime(u"11.12.2026", u"9:05:07"), *parseDateTime(u"11.12.2026", u"10:00:00"));
}

TEST(NumberForm, FastDigitsAgreeWithPrintfAtEveryMagnitude)
{
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    // A mantissa in [1,10) with exponents -7 to 16 spans 1e-7 to 1e17, both sides of the switch
    // between plain and exponent form.
    std::uniform_int_distribution<int> exponent(-7, 16);
    std::vector<double> values{0.5, 1, 10, 100, 0.1, 0.2, 0.3, 1e-5, 1.5e-5, 9.99999999999999e14, 1e15, 123456789012345.5,
                               123456789012344.5, 0.0001, 37.0001438356164, 55.5, -36.9998561643836, 2.5, 1.25e-6};
    for (int i = 0; i < 200000; ++i) {
        const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        values.push_back(i % 2 ? -v : v);
        values.push_back(std::nearbyint(v * 8) / 8); // exact binary fractions: the ties of the 15th digit
    }
    // Next to every decade, where the first digit and the exponent change.
    for (int e = -6; e <= 15; ++e) {
        const double p = std::pow(10.0, e);
        double below = p, above = p;
        for (int i = 0; i < 50; ++i) {
            // The 50 nearest doubles on each side of 10^e are where rounding to 15 digits may
            // carry into a new first digit.
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
            values.push_back(below);
            values.push_back(above);
        }
        // Products just below a power of ten, which may round up to that power at 15 significant
        // digits.
        values.push_back(p * 0.9999999999999995);
        values.push_back(p * 0.99999999999999951);
    }
    // Distinct 15-digit decimals are distinct doubles, so comparing the
    // values the two texts spell compares their digits.
    for (const double v : values) {
        char fast[64], reference[64];
        formatGeneralTo(fast, v, '.');
        // "%.14e" gives one digit before the point and 14 after, the same 15 significant digits
        // the fast writer keeps.
        std::snprintf(reference, sizeof reference, "%.14e", v);
        ASSERT_EQ(std::strtod(fast, nullptr), std::strtod(reference, nullptr)) << reference << " " << fast;
    }
}

