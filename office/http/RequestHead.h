#pragma once
// A request's head (request line and header lines) checked as its bytes
// arrive, before any of it is parsed by the HTTP library: its size and the
// number of its lines are bounded, its body's framing is read (length or
// chunks), and what the front answers itself is taken out (a wish for
// "100 Continue"; a Range of several ranges, which would turn a small file
// into a large answer).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::office {

struct HeadLimits {
    std::size_t maxBytes = 32 * 1024;       // request line and header lines, with their line ends
    std::size_t maxLines = 64;              // header lines
    std::size_t maxRequestLine = 8 * 1024;  // the library's own bound of a target
};

struct RequestHead {
    enum class State { Incomplete, Complete, Refused };
    State state = State::Incomplete;
    int status = 0;  // Refused: 400, 414 or 431
    std::string reason;

    std::size_t size = 0; // bytes of the head, the blank line included
    std::string method;
    std::string path;     // the target up to its query
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;
    bool expectContinue = false;
    bool close = false;   // Connection: close, or HTTP/1.0 without keep-alive
    // The head as the library is given it: without Expect, and without a
    // Range that asks for more than one range.
    std::string forwarded;
};

// The head at the start of bytes: Incomplete while its blank line has not
// come and the limits are not passed.
RequestHead scanHead(std::string_view bytes, const HeadLimits& limits);

// Where a chunked body ends, found as its bytes arrive (the bytes
// themselves are decoded by the library later).
class ChunkedScan {
public:
    // Consumes bytes of the body up to its end; returns how many were its.
    std::size_t feed(std::string_view bytes);
    bool done() const { return state_ == State::Done; }
    bool failed() const { return state_ == State::Failed; }

private:
    enum class State { Size, Extension, SizeLf, Data, DataCr, DataLf, Trailer, TrailerLf, Done, Failed };
    State state_ = State::Size;
    std::uint64_t left_ = 0;
    int digits_ = 0;
    std::size_t lineBytes_ = 0; // of the line being read (size or trailer)
};

} // namespace kv::office
