#pragma once

#include "Epoch.h"

#include <memory>
#include <string>
#include <vector>

// Replay of a recorded NMEA log. The lines are grouped into fixes: a line
// whose time field (RMC, GGA, GNS, GLL, ZDA, GST, GBS) differs from the last
// one seen starts a new fix. The fixes are sent at the pace of their own
// timestamps, or at a given rate; a log without any time field is sent one
// line per fix. Lines go out as recorded (checksums untouched), each ended
// by CR LF.
//
// Looping replays the log as if it were driven again: after the last fix the
// vehicle drives straight back to the first position at the log's mean
// speed, one fix per usual interval (RMC and GGA like the log's), and every
// later pass goes out with its time and date fields moved on by the passes
// before it (checksums made anew), so the clock never steps back and the
// position never jumps. A log that ends where it began loops at once. Lines
// with a wrong checksum go out as recorded in every pass.

namespace kv::sim {

class ReplaySource : public EpochSource {
public:
    // rateHz <= 0: the log's own timestamps set the pace.
    ReplaySource(const std::vector<std::string>& lines, double rateHz, bool loop);

    // Reads a log file; false with a message when it cannot be read or holds no line.
    static bool readLog(const std::string& path, std::vector<std::string>& lines, std::string& error);

    std::optional<Epoch> next() override;

    std::size_t fixCount() const { return m_epochs.size(); }

    // Seconds of day of a sentence's time field, or < 0 when it has none.
    static double timeOfDay(const std::string& sentence);

    // Fixes on the way back from the log's end to its start, per loop.
    std::size_t returnFixCount() const { return m_returnFixes; }

private:
    struct Way;  // what the drive back needs from the log
    Epoch shifted(const Epoch& e) const;
    Epoch returnFix(std::size_t j) const;

    std::vector<Epoch> m_epochs;  // one pass over the log, offsets from its first fix
    double m_period = 1.0;        // s from the start of one pass to the next
    bool m_loop = false;
    std::size_t m_next = 0;
    std::size_t m_pass = 0;
    std::size_t m_returnNext = 0;   // fixes of the current drive back sent
    std::size_t m_returnFixes = 0;  // between the log's last fix and its first
    double m_interval = 1.0;        // s between sent fixes
    double m_logInterval = 1.0;     // s of the log's clock between its fixes
    double m_logCycle = 0.0;        // s of the log's clock from one pass to the next
    std::shared_ptr<const Way> m_way;
};

}  // namespace kv::sim
