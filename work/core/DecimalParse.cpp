/*
 * Parses decimal numbers that use a comma as the decimal separator. A fast path gives one exact
 * division when every digit fits below 2^53; anything else goes to kv::parseReal. trimBlanks
 * strips surrounding spaces and control bytes before parsing.
 */
#include "DecimalParse.h"

#include "common/NumberForm.h"

#include <cstdint>

namespace kv::work {
namespace {

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// 2^53: every integer below this converts to double exactly.
constexpr std::uint64_t kExactLimit = std::uint64_t(1) << 53;

} // namespace

bool parseDecimal(std::string_view s, double* out)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool exact = true;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        mantissa = mantissa * 10 + std::uint64_t(s[i] - '0');
        // Once the limit is reached, later digits may wrap the 64-bit value, but the result then
        // comes from parseReal instead.
        if (mantissa >= kExactLimit)
            exact = false;
    }
    if (i < n && s[i] == ',') {
        for (++i; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits, ++fraction) {
            mantissa = mantissa * 10 + std::uint64_t(s[i] - '0');
            if (mantissa >= kExactLimit)
                exact = false;
        }
    }
    // A lone sign or a lone comma has no digits and fails, while "5," and ",5" are accepted.
    if (digits == 0)
        return false;
    // Example: "12,5" gives mantissa 125 and fraction 1, so the fast path returns 125 / 10 = 12.5.
    // "1e3" stops at 'e', and since i != n it goes to parseReal.
    if (i != n || !exact || fraction > 22) {
        // Exponents, very long digit strings: the slow, general reader.
        const auto v = kv::parseReal(s);
        if (!v)
            return false;
        *out = *v;
        return true;
    }
    // Both operands exact, so one correctly rounded division.
    const double v = fraction ? double(mantissa) / kPow10[fraction] : double(mantissa);
    *out = negative ? -v : v;
    return true;
}

std::string_view trimBlanks(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    // Every byte up to and including space, such as tabs and newlines, counts as blank. An
    // all-blank string becomes an empty view, which parseDecimal rejects.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

bool parseDecimalTrimmed(std::string_view text, double* out)
{
    return parseDecimal(trimBlanks(text), out);
}

} // namespace kv::work
