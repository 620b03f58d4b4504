#pragma once

#include "Epoch.h"
#include "Faults.h"

#include <csignal>
#include <cstdint>
#include <string>

// Sends epochs: paced on a line at its byte rate, or as fast as possible into
// a file or standard output.

namespace kv::sim {

class Line;
class ReceiverCommands;

struct TransmitStats {
    std::int64_t fixesSent = 0;
    std::int64_t fixesDropped = 0;   // the line was more than a second behind
    std::int64_t bytesSent = 0;
    std::int64_t bytesUnheard = 0;   // sent while nobody had the far end open
    std::int64_t bytesOverrun = 0;   // the peer did not read and its buffer was full
    std::int64_t bytesHeard = 0;     // received from the peer
};

// Everything up to durationS simulated seconds (< 0: until the source ends),
// written to outFd without pauses. False with a message on a write error.
bool transmitUnpaced(EpochSource& source, FaultInjector& faults, double durationS, int outFd, TransmitStats& stats,
                     std::string& error);

// How the bytes reach the peer: paced at the line speed, as a serial
// receiver sends them, or as a USB receiver does: each fix's sentences in one
// write the moment the fix is due, or in packets of packetBytes a
// millisecond apart (a full-speed USB frame), whatever the baud.
struct Delivery {
    bool usb = false;
    int packetBytes = 0;  // 0: the whole fix in one write
};

// Real-time transmission on the line; fixes are due at their offsets from
// the start. A serial line carries baud/10 bytes per second. Every byte the peer sends is written
// to listenFd (if >= 0) as it arrives. Ends when durationS has passed (< 0:
// when the source ends) or *stop becomes non-zero. With commands, what the
// peer sends is obeyed too, and the line speed is the one they set.
bool transmitPaced(EpochSource& source, FaultInjector& faults, double durationS, Line& line, int baud, int listenFd,
                   const volatile std::sig_atomic_t* stop, TransmitStats& stats, std::string& error,
                   ReceiverCommands* commands = nullptr, const Delivery& delivery = {});

}  // namespace kv::sim
