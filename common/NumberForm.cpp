#include "NumberForm.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace kv {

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
    // 15 significant digits, correctly rounded, as d.dddddddddddddde+XX.
    char sci[40];
    std::snprintf(sci, sizeof sci, "%.14e", value);
    const char* p = sci;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    char digits[16];
    int nd = 0;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits[nd++] = *p;
    const int exp = std::atoi(p + 1);
    while (nd > 1 && digits[nd - 1] == '0')
        --nd;

    int n = 0;
    if (negative)
        buf[n++] = '-';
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
    if (exp < 0) {
        buf[n++] = '0';
        buf[n++] = separator;
        for (int i = -1; i > exp; --i)
            buf[n++] = '0';
        for (int i = 0; i < nd; ++i)
            buf[n++] = digits[i];
    } else {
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
    if (i != s.size())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(c.c_str(), &end);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> parseReal(QStringView text)
{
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

std::optional<int> parseInteger(QStringView text)
{
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    if (text.size() > 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))) {
        std::uint64_t v = 0;
        for (qsizetype i = 2; i < text.size(); ++i) {
            const char16_t ch = text[i].unicode();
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
        // Hexadecimal spells the 32 bits, as the reading programs always did.
        return static_cast<int>(static_cast<std::uint32_t>(v));
    }
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch < '0' || ch > '9')
            return std::nullopt;
        v = v * 10 + (ch - '0');
        if (v > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL || v < -2147483648LL)
        return std::nullopt;
    return static_cast<int>(v);
}

std::int64_t roundHalfEven(double v)
{
    // rint rounds in the default mode: to nearest, ties to even.
    return static_cast<std::int64_t>(std::rint(v));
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
    if (std::fabs(scaled - nearest) <= std::fabs(nearest) * 4 * std::numeric_limits<double>::epsilon())
        return nearest / scale;
    return std::trunc(scaled) / scale;
}

} // namespace kv
