/*
 * Reads the bytes the far-end program sends to the simulated receiver, splits them into lines, and
 * acts on $PSIM commands. RATE and OUTPUT are passed to the Generator. BAUD changes the speed the
 * simulator sends at. Partial input is carried in m_pending between calls to heard. farEndSpeed
 * follows a speed change made on the line after the first one it is told.
 */
#include "Commands.h"

#include "Generator.h"
#include "Sentences.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iostream>

namespace kv::sim {

namespace {

// A line longer than this is no command.
constexpr std::size_t kLongestLine = 256;  // longer runs without a line end are no command
// Speeds that a BAUD command may choose.
constexpr std::array<int, 9> kBauds = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// The whole string must be a decimal integer, so "", "5x" and " 5" are rejected.
bool toInt(const std::string& s, int& out)
{
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

std::string upper(std::string s)
{
    // The cast keeps std::toupper's argument non-negative for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

}  // namespace

// The generator may be null; RATE and OUTPUT are then refused.
ReceiverCommands::ReceiverCommands(Generator* generator, int baud) : m_generator(generator), m_baud(baud) {}

// A command may arrive split over several calls. CR and LF both end a line, so a CRLF pair leaves
// an empty line, which is ignored.
void ReceiverCommands::heard(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r') {
            if (!m_pending.empty())
                obey(m_pending);
            m_pending.clear();
        } else if (m_pending.size() < kLongestLine) {
            m_pending += c;
        } else {
            // The "!" can never start with "$PSIM,", so whatever follows it up to the line end is
            // rejected by obey.
            m_pending = "!";  // overlong: not a command, whatever follows up to the line end
        }
    }
}

void ReceiverCommands::farEndSpeed(int baud)
{
    // Zero, negative and unchanged speeds are ignored.
    if (baud <= 0 || baud == m_farEnd)
        return;
    // The first speed reported is only recorded and does not change m_baud.
    const bool first = m_farEnd == 0;
    m_farEnd = baud;
    // The line's own speed at start is the simulator's; only a change made
    // by the program on the far end is followed.
    if (first || baud == m_baud)
        return;
    m_baud = baud;
    std::cerr << "gnss-sim: the far end set " << baud << " baud; sending at " << baud << " baud\n";
}

bool ReceiverCommands::obey(const std::string& line)
{
    // The prefix must be upper case, since it is checked before any field is uppercased.
    if (line.rfind("$PSIM,", 0) != 0)
        return false;
    // The '$' is dropped so the body is what the checksum covers.
    std::string body = line.substr(1);
    if (const auto star = body.find('*'); star != std::string::npos) {
        const std::string sum = upper(body.substr(star + 1));
        body.resize(star);
        const std::string want = finishSentence(body);
        // The given sum, uppercased, must equal the last two characters of finishSentence's result
        // for the body; a line without '*' skips this check.
        if (sum != want.substr(want.size() - 2))
            return false;
    }
    // Splits into uppercased fields, so "$PSIM,rate,5" gives PSIM, RATE and 5.
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        const auto comma = body.find(',', start);
        f.push_back(upper(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    int n = 0;
    // Only 1, 5, 10 and 20 fixes a second are accepted.
    if (f.size() == 3 && f[1] == "RATE" && toInt(f[2], n) && (n == 1 || n == 5 || n == 10 || n == 20)) {
        if (!m_generator)
            return false;
        m_generator->setRate(n);
        std::cerr << "gnss-sim: " << line << ": " << n << " fixes a second\n";
        return true;
    }
    if (f.size() >= 3 && f[1] == "OUTPUT") {
        bool rmc = false, gga = false, gsa = false, gsv = false;
        // Any unknown name rejects the whole command, and nothing changes.
        for (std::size_t i = 2; i < f.size(); ++i) {
            if (f[i] == "RMC")
                rmc = true;
            else if (f[i] == "GGA")
                gga = true;
            else if (f[i] == "GSA")
                gsa = true;
            else if (f[i] == "GSV")
                gsv = true;
            else
                return false;
        }
        if (!m_generator)
            return false;
        m_generator->setSentences(rmc, gga, gsa, gsv);
        std::cerr << "gnss-sim: " << line << ": sending only those sentences\n";
        return true;
    }
    if (f.size() == 3 && f[1] == "BAUD" && toInt(f[2], n) &&
        std::find(kBauds.begin(), kBauds.end(), n) != kBauds.end()) {
        // Only the sending speed changes here; the generator is not told.
        m_baud = n;
        std::cerr << "gnss-sim: " << line << ": sending at " << n << " baud\n";
        return true;
    }
    return false;
}

}  // namespace kv::sim
