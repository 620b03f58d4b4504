/*
 * Reads track files without a heap string per line. TrackLineReader hands out lines as views into
 * one growing buffer, and trimmed and isTornTail decide which lines are whole records. splitRecord
 * and recordField cut a record at its ";" separators, and readReal and readInteger turn its fields
 * into numbers. A view from next() stays valid only until the following call, because fill() moves
 * and may reallocate the buffer.
 */
#include "TrackText.h"

#include "common/NumberForm.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv::calendar {
namespace {
// The starting buffer size; fill() doubles it whenever one line fills the whole buffer.
constexpr std::size_t kBlock = std::size_t(1) << 20; // bytes read at a time
} // namespace

TrackLineReader::TrackLineReader(const QString& path)
{
    // The buffer is allocated only when the file opens; next() returns false at once otherwise.
    file_ = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (file_)
        buf_.resize(kBlock);
}

TrackLineReader::~TrackLineReader()
{
    if (file_)
        std::fclose(file_);
}

// Moves the unread tail to the front and reads behind it. This invalidates every view handed out
// earlier.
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
        // Tells a read error apart from a plain end of file, so next() drops a partial last line
        // only on error.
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
    // The search for LF starts where the last search stopped, so no byte is searched twice. For
    // example, with begin_=10, end_=100 and no LF, done is 90; after fill() begin_ is 0, so the
    // search resumes at 90.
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
            // At end of file, a remaining unterminated last line is still returned, marked with
            // terminated_ false.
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
    // Whole once the ";" after its last value is written: what a cut there
    // takes is only the "*00", which carries nothing.
    return !terminated && isRecord(trimmedLine) && !trimmedLine.ends_with("*00")
        && std::count(trimmedLine.begin(), trimmedLine.end(), ';') < kRecordFields - 1;
}

// For example, "a;b" gives fields[0]="a", fields[1]="b" and empty fields after. Text after the
// 21st ";" is dropped.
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

// Counts index ";" separators from the start. For example, index 2 of "a;b;c" is "c", and index 5
// of it is empty.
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

// Copies the text into a stack buffer, turning "," into "." and dropping a leading "+", so
// from_chars can read it. For example, "-1,5e3" becomes "-1.5e3", which gives -1500. The copy is
// never longer than the input, so 64 bytes suffice. Longer text goes to kv::parseReal.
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
    // Text with no digit in its mantissa, such as "," or "-", is refused here.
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
    // Also refuses text that from_chars does not consume completely and results that are not
    // finite.
    if (r.ec != std::errc() || r.ptr != c + n || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int> readInteger(std::string_view s)
{
    return kv::parseInteger(s);
}

} // namespace kv::calendar
