/*
 * Checks a request's head from the bytes received so far: the request line, the head's size and
 * its header lines are bounded before the blank line arrives, and until it does the result is
 * Incomplete. A complete head is split into method, path and version, and its header lines are
 * walked once, reading the body's framing and copying each kept line into forwarded. ChunkedScan
 * is a state machine over the bytes of a chunked body, kept across calls of feed, that finds where
 * the body ends without decoding it.
 */
#include "office/http/RequestHead.h"

#include <algorithm>
#include <cctype>

namespace kv::office {
namespace {

// Trailing CR and LF go as well, so a header line taken with its line end trims to its text.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// An ASCII comparison without case; the casts to unsigned char keep std::tolower defined for bytes
// above 127.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

RequestHead refused(int status, std::string reason)
{
    RequestHead h;
    h.state = RequestHead::State::Refused;
    h.status = status;
    h.reason = std::move(reason);
    return h;
}

// At most 19 digits, so the largest, 9999999999999999999, still fits below 2^64 (about 1.8e19); a
// sign, a space or an empty value gives nothing, and leading zeros are read.
std::optional<std::uint64_t> decimal(std::string_view s)
{
    if (s.empty() || s.size() > 19)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + std::uint64_t(c - '0');
    }
    return n;
}

} // namespace

RequestHead scanHead(std::string_view bytes, const HeadLimits& limits)
{
    const std::size_t lineEnd = bytes.find('\n');
    // The request line is bounded even before it ends: with maxRequestLine 8192, a line whose LF
    // is byte 8193 is refused, as are 8193 bytes with no LF yet.
    if (lineEnd == std::string_view::npos ? bytes.size() > limits.maxRequestLine : lineEnd + 1 > limits.maxRequestLine)
        return refused(414, "the request line is longer than " + std::to_string(limits.maxRequestLine) + " bytes");
    const std::size_t end = bytes.find("\r\n\r\n");
    // While the blank line has not come, all the bytes so far count as the head, so a head still
    // growing is refused once it passes maxBytes.
    const std::size_t size = end == std::string_view::npos ? bytes.size() : end + 4;
    if (size > limits.maxBytes)
        return refused(431, "the request's head is larger than " + std::to_string(limits.maxBytes) + " bytes");
    const std::string_view head = bytes.substr(0, size);
    const std::size_t lines = std::size_t(std::count(head.begin(), head.end(), '\n'));
    // The request line and the blank line are not header lines.
    const std::size_t headerLines = end == std::string_view::npos ? (lines > 0 ? lines - 1 : 0) : lines - 2;
    if (headerLines > limits.maxLines)
        return refused(431, "the request has more than " + std::to_string(limits.maxLines) + " header lines");
    // Incomplete: within the limits, with the blank line still to come.
    if (end == std::string_view::npos)
        return {};
    if (head.find('\0') != std::string_view::npos)
        return refused(400, "a NUL byte in the request's head");

    RequestHead h;
    h.state = RequestHead::State::Complete;
    h.size = size;
    // trim takes the CR off the request line.
    const std::string_view requestLine = trim(head.substr(0, lineEnd));
    const std::size_t sp1 = requestLine.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    // Two spaces are needed, with a method before the first and a target between them.
    if (sp2 == std::string_view::npos || sp1 == 0 || sp2 == sp1 + 1)
        return refused(400, "a malformed request line");
    h.method = std::string(requestLine.substr(0, sp1));
    const std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    h.path = std::string(target.substr(0, target.find('?')));
    const std::string_view version = requestLine.substr(sp2 + 1);
    bool keepAlive = false;

    // forwarded is built anew: the request line as it came, then each header line kept, then the
    // blank line.
    h.forwarded.reserve(size);
    h.forwarded.append(head.substr(0, lineEnd + 1));
    // end + 2 is where the blank line starts, so the loop ends after the last header line's CRLF;
    // each line before it ends in LF, so find never fails here.
    for (std::size_t at = lineEnd + 1; at < end + 2;) {
        const std::size_t next = head.find('\n', at) + 1;
        const std::string_view line = head.substr(at, next - at);
        at = next;
        const std::size_t colon = line.find(':');
        // A line without a colon is forwarded as it is.
        if (colon != std::string_view::npos) {
            const std::string_view name = trim(line.substr(0, colon));
            const std::string_view value = trim(line.substr(colon + 1, line.size() - colon - 1));
            if (equalsNoCase(name, "Content-Length")) {
                const auto n = decimal(value);
                // A repeated Content-Length is taken when it says the same number: "10" twice
                // passes, "10" then "12" is refused.
                if (!n || (h.contentLength && *h.contentLength != *n))
                    return refused(400, "a Content-Length that is not one number");
                h.contentLength = n;
            } else if (equalsNoCase(name, "Transfer-Encoding")) {
                // Only chunked alone is taken, so "gzip, chunked" is refused.
                if (!equalsNoCase(value, "chunked"))
                    return refused(400, "a Transfer-Encoding other than chunked");
                h.chunked = true;
            } else if (equalsNoCase(name, "Expect")) {
                // Every Expect line is dropped from forwarded; only 100-continue sets the flag.
                h.expectContinue = equalsNoCase(value, "100-continue");
                continue; // answered here, not by the library
            } else if (equalsNoCase(name, "Range")) {
                if (value.find(',') != std::string_view::npos)
                    continue; // several ranges: the whole answer instead
            } else if (equalsNoCase(name, "Connection")) {
                // Only the exact values count; "keep-alive, Upgrade" sets neither.
                if (equalsNoCase(value, "close"))
                    h.close = true;
                else if (equalsNoCase(value, "keep-alive"))
                    keepAlive = true;
            }
        }
        h.forwarded.append(line);
    }
    h.forwarded.append("\r\n");
    // Checked after all the lines, since the two may come in either order.
    if (h.chunked && h.contentLength)
        return refused(400, "both a Content-Length and a Transfer-Encoding");
    // HTTP/1.0 closes unless it asked for keep-alive.
    if (version == "HTTP/1.0" && !keepAlive)
        h.close = true;
    return h;
}

// State is kept between calls, so a size line split between two reads goes on where it stopped.
std::size_t ChunkedScan::feed(std::string_view bytes)
{
    constexpr std::size_t kMaxLine = 4096; // a size line with its extension, or a trailer line
    std::size_t i = 0;
    while (i < bytes.size() && state_ != State::Done && state_ != State::Failed) {
        const char c = bytes[i];
        switch (state_) {
        case State::Size:
        case State::Extension:
            ++i;
            // lineBytes_ counts each byte of the size line, its CR included.
            if (++lineBytes_ > kMaxLine) {
                state_ = State::Failed;
            } else if (c == '\r') {
                state_ = digits_ ? State::SizeLf : State::Failed;
            } else if (state_ == State::Extension) {
            } else if (c == ';' || c == ' ' || c == '\t') {
                state_ = digits_ ? State::Extension : State::Failed;
            } else if (std::isxdigit((unsigned char)c) && digits_ < 15) {
                left_ = left_ * 16 + std::uint64_t(std::isdigit((unsigned char)c) ? c - '0' : std::tolower((unsigned char)c) - 'a' + 10);
                ++digits_;
            } else {
                state_ = State::Failed;
            }
            break;
        case State::SizeLf:
            ++i;
            lineBytes_ = 0;
            digits_ = 0;
            // A size of 0 is the last chunk and leads to the trailer; any other size leads to its
            // data.
            state_ = c != '\n' ? State::Failed : left_ ? State::Data : State::Trailer;
            break;
        case State::Data: {
            // Takes as much of the chunk as this piece holds; the rest comes with the next feed.
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left_, bytes.size() - i));
            i += n;
            left_ -= n;
            if (!left_)
                state_ = State::DataCr;
            break;
        }
        case State::DataCr:
            ++i;
            state_ = c == '\r' ? State::DataLf : State::Failed;
            break;
        case State::DataLf:
            ++i;
            state_ = c == '\n' ? State::Size : State::Failed;
            break;
        case State::Trailer:
            ++i;
            if (++lineBytes_ > kMaxLine)
                state_ = State::Failed;
            else if (c == '\r')
                state_ = State::TrailerLf;
            break;
        case State::TrailerLf:
            ++i;
            // A blank line ends the trailer; another line is one of its fields.
            state_ = c != '\n' ? State::Failed : lineBytes_ == 1 ? State::Done : State::Trailer;
            lineBytes_ = 0;
            break;
        case State::Done:
        case State::Failed:
            break;
        }
    }
    // On Done, i stops just after the body's last byte, so the bytes past it belong to whatever
    // follows.
    return i;
}

} // namespace kv::office
