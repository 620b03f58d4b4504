/*
 * Formats doubles in the suite's general form and reads reals and integers back, with rounding
 * helpers. formatGeneralTo first tries digits15, an exact integer computation of the 15
 * significant digits. It falls back to printf's %.14e outside 1e-5..1e15 or when digits15 gives
 * up. Both paths yield a digit string and a decimal exponent, which the same layout code turns
 * into text. The parsers accept only ASCII and refuse any trailing character.
 */
#include "NumberForm.h"

#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace kv {
namespace {

// The 15 significant digits of a (1e-5 <= a < 1e15) as a whole number m
// with a ~ m x 10^(exp - 14), rounded to nearest with ties to even on the
// exact binary value, as printf rounds: a = M x 2^E exactly, so
// a x 10^k = M x 5^k x 2^(k+E) is formed exactly in 128 bits.
bool digits15(double a, std::uint64_t& m, int& exp)
{
    // kPow5[k] is 5^k; its 28 entries bound k to 0..27.
    static constexpr std::uint64_t kPow5[] = {
        1ULL, 5ULL, 25ULL, 125ULL, 625ULL, 3125ULL, 15625ULL, 78125ULL, 390625ULL, 1953125ULL, 9765625ULL,
        48828125ULL, 244140625ULL, 1220703125ULL, 6103515625ULL, 30517578125ULL, 152587890625ULL,
        762939453125ULL, 3814697265625ULL, 19073486328125ULL, 95367431640625ULL, 476837158203125ULL,
        2384185791015625ULL, 11920928955078125ULL, 59604644775390625ULL, 298023223876953125ULL,
        1490116119384765625ULL, 7450580596923828125ULL}; // up to 5^27, below 2^63
    constexpr std::uint64_t kLow = 100000000000000ULL; // 10^14
    constexpr std::uint64_t kHigh = 10 * kLow;          // 10^15
    int binaryExp = 0;
    const double fraction = std::frexp(a, &binaryExp);
    // frexp gives a fraction in [0.5, 1), so scaling it by 2^53 yields the whole 53-bit
    // significand, with a = M x 2^E. Example: 1.5 gives fraction 0.75, binaryExp 1, M = 3 x 2^51
    // and E = -52.
    const auto M = static_cast<std::uint64_t>(std::ldexp(fraction, 53)); // exact: 53 bits
    const int E = binaryExp - 53;
    // log10(2) ~ 1233 / 4096: a first guess of the decade, put right below.
    const int b = binaryExp - 1;
    // a lies in [2^b, 2^(b+1)), so e guesses floor(log10 a); the negative branch also rounds the
    // product towards minus infinity. For 1.5, b = 0 and e = 0.
    int e = b >= 0 ? (b * 1233) >> 12 : -((-b * 1233 + 4095) >> 12);
    for (int tries = 0; tries < 3; ++tries) {
        // k is chosen so that a x 10^k has 15 digits before the point. For 1.5, k = 14, shift =
        // -38, and the product shifted right gives 150000000000000.
        const int k = 14 - e;
        if (k < 0 || k > 27)
            return false;
        const unsigned __int128 product = static_cast<unsigned __int128>(M) * kPow5[k];
        const int shift = k + E;
        std::uint64_t whole;
        bool up = false;
        if (shift >= 0) {
            // A left shift beyond 60 bits, or below it a quotient over 64 bits, makes digits15
            // give up, and the caller falls back to printf.
            if (shift > 60)
                return false;
            whole = static_cast<std::uint64_t>(product << shift);
        } else {
            const int r = -shift;
            if (r >= 127)
                return false;
            const unsigned __int128 w = product >> r;
            if (w >> 64)
                return false;
            whole = static_cast<std::uint64_t>(w);
            const unsigned __int128 rest = product - (w << r);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (r - 1);
            // The shifted-out bits are compared with half a unit. Above half rounds up; exactly
            // half rounds up only an odd whole, so ties go to even.
            up = rest > half || (rest == half && (whole & 1));
        }
        // A wrong first guess of the decade shows as a whole of 14 or 16 digits. e then moves one
        // step and the product is formed again, at most three times.
        if (whole < kLow) {
            --e;
            continue;
        }
        if (whole >= kHigh) {
            ++e;
            continue;
        }
        m = whole + (up ? 1 : 0);
        if (m == kHigh) { // 999999999999999.6 rounds up a decade
            m = kLow;
            ++e;
        }
        exp = e;
        return true;
    }
    return false;
}

} // namespace

int formatGeneralTo(char* buf, double value, char separator)
{
    if (!std::isfinite(value)) {
        const char* t = std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
        std::strcpy(buf, t);
        return int(std::strlen(t));
    }
    if (value == 0) {
        buf[0] = '0';
        buf[1] = 0;
        return 1;
    }
    const bool negative = value < 0;
    const double a = std::fabs(value);
    char digits[16];
    int nd = 0;
    int exp = 0;
    std::uint64_t m = 0;
    if (a >= 1e-5 && a < 1e15 && digits15(a, m, exp)) {
        // The common case, without going through printf.
        for (int i = 14; i >= 0; --i) {
            digits[i] = char('0' + m % 10);
            m /= 10;
        }
        nd = 15;
    } else {
        // 15 significant digits, correctly rounded, as d.dddddddddddddde+XX.
        char sci[40];
        std::snprintf(sci, sizeof sci, "%.14e", a);
        const char* p = sci;
        for (; *p && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9')
                digits[nd++] = *p;
        exp = std::atoi(p + 1);
    }
    // Trailing zeros are dropped, but one digit always stays: 150000000000000 becomes 15.
    while (nd > 1 && digits[nd - 1] == '0')
        --nd;

    int n = 0;
    if (negative)
        buf[n++] = '-';
    // Exponents of 15 and above, or below -5, go scientific: 1e20 gives the single digit 1 and
    // then E20.
    if (exp >= 15 || exp < -5) {
        buf[n++] = digits[0];
        if (nd > 1) {
            buf[n++] = separator;
            for (int i = 1; i < nd; ++i)
                buf[n++] = digits[i];
        }
        n += std::snprintf(buf + n, 16, "E%d", exp);
        return n;
    }
    // Below 1, "0" and the separator come first, then -exp-1 zeros: 0.00125 has exponent -3 and
    // gives 0,00125.
    if (exp < 0) {
        buf[n++] = '0';
        buf[n++] = separator;
        for (int i = -1; i > exp; --i)
            buf[n++] = '0';
        for (int i = 0; i < nd; ++i)
            buf[n++] = digits[i];
    } else {
        // Digits fill the exp+1 places before the separator and are padded with zeros when fewer
        // are left. Example: 1.5 with exponent 0 gives 1, then the separator and 5.
        for (int i = 0; i <= exp; ++i)
            buf[n++] = i < nd ? digits[i] : '0';
        if (nd > exp + 1) {
            buf[n++] = separator;
            for (int i = exp + 1; i < nd; ++i)
                buf[n++] = digits[i];
        }
    }
    buf[n] = 0;
    return n;
}

QString formatGeneral(double value)
{
    char buf[48];
    const int n = formatGeneralTo(buf, value, ',');
    return QString::fromLatin1(buf, n);
}

QString formatGeneralDot(double value)
{
    char buf[48];
    const int n = formatGeneralTo(buf, value, '.');
    return QString::fromLatin1(buf, n);
}

std::optional<double> parseReal(std::string_view s)
{
    // sign? digits* (',' digits*)? ([eE] sign? digits+)? with at least one digit
    std::string c;
    c.reserve(s.size());
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        c += s[i++];
    int mantissaDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        c += s[i++];
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == ',') {
        c += '.';
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            c += s[i++];
            ++mantissaDigits;
        }
    }
    // At least one digit is needed before or after the comma, so ",5" and "5," are read but ","
    // alone is not.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        c += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            c += s[i++];
        int expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            c += s[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    // Any character left over, a "." or a blank included, makes the text not a number.
    if (i != s.size())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(c.c_str(), &end);
    // A value beyond the double range comes back infinite from strtod and is refused.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> parseReal(QStringView text)
{
    // Longer texts are refused so the copy fits the fixed buffer; a character outside ASCII is
    // never part of a number.
    if (text.size() > 400)
        return std::nullopt;
    char buf[401];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch >= 0x80)
            return std::nullopt;
        buf[i] = char(ch);
    }
    return parseReal(std::string_view(buf, std::size_t(text.size())));
}

std::optional<int> parseInteger(std::string_view s)
{
    if (s.empty() || s.size() > 64)
        return std::nullopt;
    // Hex keeps all 32 bits and reinterprets them as signed, so 0xFFFFFFFF gives -1. A bare "0x"
    // is not hex and then fails as a decimal.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        std::uint64_t v = 0;
        for (std::size_t i = 2; i < s.size(); ++i) {
            const char ch = s[i];
            int d;
            if (ch >= '0' && ch <= '9')
                d = ch - '0';
            else if (ch >= 'a' && ch <= 'f')
                d = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F')
                d = ch - 'A' + 10;
            else
                return std::nullopt;
            v = v * 16 + std::uint64_t(d);
            if (v > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<int>(static_cast<std::uint32_t>(v));
    }
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i == s.size())
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch < '0' || ch > '9')
            return std::nullopt;
        v = v * 10 + (ch - '0');
        // The running value may reach 2147483648 so that -2147483648 can be read; a positive
        // 2147483648 is refused once the sign is applied.
        if (v > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL || v < -2147483648LL)
        return std::nullopt;
    return static_cast<int>(v);
}

std::optional<int> parseInteger(QStringView text)
{
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    char buf[64];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch >= 0x80)
            return std::nullopt;
        buf[i] = char(ch);
    }
    return parseInteger(std::string_view(buf, std::size_t(text.size())));
}

std::int64_t roundHalfEven(double v)
{
    // rint rounds in the default mode: to nearest, ties to even. A value a
    // damaged file brings beyond the integer range saturates; not a number
    // gives 0.
    const double r = std::rint(v);
    if (std::isnan(r))
        return 0;
    if (r >= 9223372036854775808.0) // 2^63
        return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    // rint gives 2 for 2.5 and 4 for 3.5.
    return static_cast<std::int64_t>(r);
}

double truncateTo(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = v * scale;
    // A value with no more decimals than kept (1.15) is held as the nearest
    // double, which may lie just below it (1.1499999...); scaled, it falls a
    // few units in the last place short of the whole number, and cutting
    // would lose a whole unit (1.149). Within that error it is whole.
    const double nearest = std::nearbyint(scaled);
    // Example: 1520.46 to one decimal scales to about 15204.6. That is 0.4 from the nearest whole,
    // far beyond the tolerance, so it is cut to 15204 and gives 1520.4.
    if (std::fabs(scaled - nearest) <= std::fabs(nearest) * 4 * std::numeric_limits<double>::epsilon())
        return nearest / scale;
    return std::trunc(scaled) / scale;
}

} // namespace kv
