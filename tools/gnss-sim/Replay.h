#pragma once

#include "Epoch.h"

#include <string>
#include <vector>

// Replay of a recorded NMEA log. The lines are grouped into fixes: a line
// whose time field (RMC, GGA, GNS, GLL, ZDA, GST, GBS) differs from the last
// one seen starts a new fix. The fixes are sent at the pace of their own
// timestamps, or at a given rate; a log without any time field is sent one
// line per fix. Lines go out as recorded (checksums untouched), each ended
// by CR LF.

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

private:
    std::vector<Epoch> m_epochs;  // one pass over the log, offsets from its first fix
    double m_period = 1.0;        // s from the start of one pass to the next
    bool m_loop = false;
    std::size_t m_next = 0;
    std::size_t m_pass = 0;
};

}  // namespace kv::sim
