#include "TrackText.h"

#include "common/NumberForm.h"

#include <QFile>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv::calendar {
namespace {
constexpr std::size_t kBlock = std::size_t(1) << 20; // bytes read at a time
} // namespace

TrackLineReader::TrackLineReader(const QString& path)
{
    file_ = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (file_)
        buf_.resize(kBlock);
}

TrackLineReader::~TrackLineReader()
{
    if (file_)
        std::fclose(file_);
}

bool TrackLineReader::fill()
{
    if (eof_)
        return false;
    // Keep the unread part, then read behind it.
    if (begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buf_.size())
        buf_.resize(buf_.size() * 2); // a line longer than the buffer
    const std::size_t n = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
    if (n == 0) {
        eof_ = true;
        failed_ = std::ferror(file_) != 0;
        return false;
    }
    end_ += n;
    return true;
}

bool TrackLineReader::next(std::string_view& line)
{
    if (!file_)
        return false;
    std::size_t scanned = begin_;
    for (;;) {
        const void* lf = std::memchr(buf_.data() + scanned, '\n', end_ - scanned);
        if (lf) {
            const std::size_t at = std::size_t(static_cast<const char*>(lf) - buf_.data());
            line = std::string_view(buf_.data() + begin_, at - begin_);
            begin_ = at + 1;
            terminated_ = true;
            break;
        }
        const std::size_t done = end_ - begin_;
        if (!fill()) {
            if (begin_ == end_ || failed_)
                return false;
            line = std::string_view(buf_.data() + begin_, end_ - begin_);
            begin_ = end_;
            terminated_ = false;
            break;
        }
        scanned = begin_ + done;
    }
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

std::string_view trimmed(std::string_view line)
{
    std::size_t a = 0;
    std::size_t b = line.size();
    while (a < b && static_cast<unsigned char>(line[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(line[b - 1]) <= ' ')
        --b;
    return line.substr(a, b - a);
}

bool isTornTail(std::string_view trimmedLine, bool terminated)
{
    return !terminated && isRecord(trimmedLine) && !trimmedLine.ends_with("*00");
}

void splitRecord(std::string_view line, TrackFields& fields)
{
    // One walk over the bytes: fields are short, a search per field costs more.
    const char* p = line.data();
    const char* const end = p + line.size();
    const char* from = p;
    std::size_t f = 0;
    for (; p != end && f < fields.size(); ++p) {
        if (*p == ';') {
            fields[f++] = std::string_view(from, std::size_t(p - from));
            from = p + 1;
        }
    }
    if (f < fields.size())
        fields[f++] = std::string_view(from, std::size_t(end - from));
    for (; f < fields.size(); ++f)
        fields[f] = {};
}

std::string_view recordField(std::string_view line, int index)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    for (int f = 0; f < index; ++p) {
        if (p == end)
            return {};
        if (*p == ';')
            ++f;
    }
    const char* from = p;
    while (p != end && *p != ';')
        ++p;
    return std::string_view(from, std::size_t(p - from));
}

std::optional<double> readReal(std::string_view s)
{
    constexpr std::size_t kMax = 64;
    if (s.size() > kMax)
        return kv::parseReal(s);
    char c[kMax];
    std::size_t n = 0;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            c[n++] = '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        c[n++] = s[i++];
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == ',') {
        c[n++] = '.';
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            c[n++] = s[i++];
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        c[n++] = 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            c[n++] = s[i++];
        int expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            c[n++] = s[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(c, c + n, v);
    if (r.ec == std::errc::result_out_of_range)
        return kv::parseReal(s); // overflow and underflow as the reference treats them
    if (r.ec != std::errc() || r.ptr != c + n || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int> readInteger(std::string_view s)
{
    if (s.empty() || s.size() > 64)
        return std::nullopt;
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
        if (v > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL || v < -2147483648LL)
        return std::nullopt;
    return static_cast<int>(v);
}

namespace {

// The 15 significant digits of a (1e-5 <= a < 1e15) as a whole number m
// with a ~ m x 10^(exp - 14), rounded to nearest with ties to even on the
// exact binary value, as printf rounds: a = M x 2^E exactly, so
// a x 10^k = M x 5^k x 2^(k+E) is formed exactly in 128 bits.
bool digits15(double a, std::uint64_t& m, int& exp)
{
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
    const auto M = static_cast<std::uint64_t>(std::ldexp(fraction, 53)); // exact: 53 bits
    const int E = binaryExp - 53;
    // log10(2) ~ 1233 / 4096: a first guess of the decade, put right below.
    const int b = binaryExp - 1;
    int e = b >= 0 ? (b * 1233) >> 12 : -((-b * 1233 + 4095) >> 12);
    for (int tries = 0; tries < 3; ++tries) {
        const int k = 14 - e;
        if (k < 0 || k > 27)
            return false;
        const unsigned __int128 product = static_cast<unsigned __int128>(M) * kPow5[k];
        const int shift = k + E;
        std::uint64_t whole;
        bool up = false;
        if (shift >= 0) {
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
            up = rest > half || (rest == half && (whole & 1));
        }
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

int writeGeneral(char* buf, double value, char separator)
{
    if (!std::isfinite(value) || value == 0)
        return kv::formatGeneralTo(buf, value, separator);
    const bool negative = value < 0;
    const double a = std::fabs(value);
    if (a < 1e-5 || a >= 1e15)
        return kv::formatGeneralTo(buf, value, separator); // exponent form; never in a track
    char digits[16];
    int nd = 0;
    int exp = 0;
    std::uint64_t m = 0;
    if (digits15(a, m, exp)) {
        for (int i = 14; i >= 0; --i) {
            digits[i] = char('0' + m % 10);
            m /= 10;
        }
        nd = 15;
    } else {
        // 15 significant digits, correctly rounded: d.dddddddddddddde+XX
        char sci[40];
        const auto r = std::to_chars(sci, sci + sizeof sci - 1, a, std::chars_format::scientific, 14);
        const char* p = sci;
        for (; p != r.ptr && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9')
                digits[nd++] = *p;
        std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, exp);
    }
    while (nd > 1 && digits[nd - 1] == '0')
        --nd;
    if (exp >= 15 || exp < -5)
        return kv::formatGeneralTo(buf, value, separator);

    int n = 0;
    if (negative)
        buf[n++] = '-';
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

} // namespace kv::calendar
