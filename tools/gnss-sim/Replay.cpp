#include "Replay.h"

#include "Sentences.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace kv::sim {

namespace {

// Index of the time field of the sentence types that carry one.
int timeFieldIndex(const std::string& type)
{
    if (type == "RMC" || type == "GGA" || type == "GNS" || type == "ZDA" || type == "GST" || type == "GBS")
        return 1;
    if (type == "GLL")
        return 5;
    return -1;
}

}  // namespace

double ReplaySource::timeOfDay(const std::string& sentence)
{
    if (sentence.size() < 6 || sentence[0] != '$')
        return -1.0;
    const std::vector<std::string> f = sentenceFields(sentence);
    if (f.empty() || f[0].size() != 5)
        return -1.0;
    const int idx = timeFieldIndex(f[0].substr(2));
    if (idx < 0 || static_cast<std::size_t>(idx) >= f.size())
        return -1.0;
    const std::string& t = f[static_cast<std::size_t>(idx)];
    if (t.size() < 6)
        return -1.0;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (!((t[i] >= '0' && t[i] <= '9') || (i == 6 && t[i] == '.')))
            return -1.0;
    const int h = (t[0] - '0') * 10 + (t[1] - '0');
    const int m = (t[2] - '0') * 10 + (t[3] - '0');
    const int s = (t[4] - '0') * 10 + (t[5] - '0');
    if (h > 23 || m > 59 || s > 60)
        return -1.0;
    double frac = 0.0, scale = 0.1;
    for (std::size_t i = 7; i < t.size(); ++i, scale /= 10)
        frac += (t[i] - '0') * scale;
    return h * 3600.0 + m * 60.0 + s + frac;
}

bool ReplaySource::readLog(const std::string& path, std::vector<std::string>& lines, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the log " + path;
        return false;
    }
    lines.clear();
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    if (in.bad()) {
        error = "cannot read the log " + path;
        return false;
    }
    if (lines.empty()) {
        error = "the log " + path + " holds no sentence";
        return false;
    }
    return true;
}

ReplaySource::ReplaySource(const std::vector<std::string>& lines, double rateHz, bool loop) : m_loop(loop)
{
    bool anyTime = false;
    for (const std::string& l : lines)
        if (timeOfDay(l) >= 0.0) {
            anyTime = true;
            break;
        }
    const bool ownPace = rateHz <= 0.0 && anyTime;
    const double step = rateHz > 0.0 ? 1.0 / rateHz : 1.0;

    double lastTime = -1.0, firstTime = -1.0, dayOffset = 0.0;
    for (const std::string& l : lines) {
        const double tod = timeOfDay(l);
        // Lines before the first time field belong to the first fix.
        const bool starts =
            m_epochs.empty() || !anyTime || (tod >= 0.0 && lastTime >= 0.0 && std::fabs(tod - lastTime) > 1e-6);
        if (tod >= 0.0 && firstTime < 0.0)
            firstTime = tod;
        if (starts) {
            Epoch e;
            if (ownPace && tod >= 0.0 && lastTime >= 0.0) {
                if (tod < lastTime - 43200.0)
                    dayOffset += 86400.0;  // the log crossed midnight
                e.offsetS = std::max(tod + dayOffset - firstTime, m_epochs.back().offsetS);  // a clock stepping back is sent at once
            } else if (!ownPace) {
                e.offsetS = static_cast<double>(m_epochs.size()) * step;
            }
            m_epochs.push_back(std::move(e));
        }
        if (tod >= 0.0)
            lastTime = tod;
        m_epochs.back().sentences.push_back(l);
    }

    // One pass lasts up to the last fix plus the usual interval between fixes.
    const double last = m_epochs.back().offsetS;
    double interval = step;
    if (ownPace)
        interval = m_epochs.size() > 1 ? last / static_cast<double>(m_epochs.size() - 1) : 1.0;
    if (interval <= 0.0)
        interval = 1.0;
    m_period = last + interval;
}

std::optional<Epoch> ReplaySource::next()
{
    if (m_next == m_epochs.size()) {
        if (!m_loop)
            return std::nullopt;
        m_next = 0;
        ++m_pass;
    }
    Epoch e = m_epochs[m_next++];
    e.offsetS += static_cast<double>(m_pass) * m_period;
    return e;
}

}  // namespace kv::sim
