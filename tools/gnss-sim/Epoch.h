#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv::sim {

// What the receiver sends for one fix: the sentences (each without CR LF) and
// when, in seconds since the start of the run.
struct Epoch {
    double offsetS = 0.0;
    std::vector<std::string> sentences;
};

// A stream of epochs in time order: the generator or a replayed log.
class EpochSource {
public:
    virtual ~EpochSource() = default;
    // The next epoch, or nothing when the source has ended.
    virtual std::optional<Epoch> next() = 0;
};

}  // namespace kv::sim
