#pragma once

#include "Epoch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Faults on demand: the receiver and line troubles that the programs reading
// it must survive. A fault is asked for as KIND[=ARG]@WHEN:
//   WHEN = T        once, on the first fix at or after T seconds into the run
//          T+D      on every fix from T for D seconds
//          random:P on each fix with probability P (from the run's seed)
// Kinds (ARG in brackets):
//   nofix      status V, fix quality 0, GSA without a fix
//   empty      latitude and longitude fields empty
//   silence    nothing sent [seconds, default 3; T+D gives it too]
//   noise      a burst of random bytes before the fix [bytes, default 32]
//   badsum     a wrong checksum on the RMC
//   lowercase  a right checksum written in lower case (on the first
//              sentence whose checksum has a letter; a fix without one
//              passes it on to the next fix)
//   split      the RMC written in two writes [pause in ms, default 150]
//   nocrlf     the RMC without its CR LF
//   long       the RMC stretched to more than 40 fields [fields, default 45]
// The sentence faults hit the fix's RMC, or its first sentence when it has none.

namespace kv::sim {

enum class FaultKind { NoFix, EmptyPosition, Silence, Noise, BadChecksum, LowerCase, Split, NoCrLf, LongSentence };

std::string_view faultName(FaultKind kind);

struct FaultSpec {
    FaultKind kind = FaultKind::NoFix;
    double startS = 0.0;
    double durationS = -1.0;   // < 0: once
    double probability = -1.0; // >= 0: random on each fix
    int arg = 0;               // bytes, fields, ms or seconds as the kind says
};

std::optional<FaultSpec> parseFaultSpec(std::string_view text, std::string* error);

// One write to the line, after a pause (a split sentence's second half).
struct Chunk {
    std::string bytes;
    int pauseBeforeMs = 0;
};

struct FaultEvent {
    double offsetS = 0.0;  // of the fix it hit
    FaultKind kind = FaultKind::NoFix;
    std::string detail;
};

class FaultInjector {
public:
    FaultInjector(std::vector<FaultSpec> specs, std::uint64_t seed);

    // Turns one epoch into the writes that go on the line (sentences ended by
    // CR LF unless a fault says otherwise). An empty result is silence.
    std::vector<Chunk> apply(const Epoch& epoch);

    // Called for every fault as it is injected.
    void onFault(std::function<void(const FaultEvent&)> sink) { m_sink = std::move(sink); }

private:
    struct State {
        FaultSpec spec;
        bool fired = false;    // a one-shot fault has come due
        bool pending = false;  // due but not yet injected
    };

    double uniform();
    void report(double offsetS, FaultKind kind, std::string detail);

    std::vector<State> m_states;
    std::mt19937_64 m_rng;
    double m_silentUntil = -1.0;
    std::function<void(const FaultEvent&)> m_sink;
};

}  // namespace kv::sim
