#pragma once

#include <cstddef>
#include <string>

// Commands the simulated receiver obeys. The suite's programs send them from
// the receiver catalogue (gps.ini; the simulator's entry is gps-entry.ini
// beside this file), one text line each, ended by CR LF; a checksum "*hh" is
// optional, but a wrong one makes the line not a command:
//
//   $PSIM,RATE,n           n fixes a second: 1, 5, 10 or 20
//   $PSIM,OUTPUT,RMC,GGA   send only the sentences listed (of RMC, GGA, GSA, GSV)
//   $PSIM,BAUD,n           the line speed, one of gnss-sim's --baud values
//
// Everything else (other receivers' commands, binary frames) is only
// recorded (--listen). On a pseudo-terminal the simulator also follows the
// line speed the program on the far end sets, as receivers that detect the
// speed do, so kvGPS's speed row changes the pace of the sentences.

namespace kv::sim {

class Generator;

class ReceiverCommands {
public:
    // generator: what RATE and OUTPUT change; null for a replayed log, which
    // has its own rate and sentences.
    ReceiverCommands(Generator* generator, int baud);

    // Bytes as they come from the line.
    void heard(const char* data, std::size_t size);

    // The far end's line speed now (0: not known); a change is followed.
    void farEndSpeed(int baud);

    int baud() const { return m_baud; }

    // Obeys one command line (without its line end); false when it is none
    // the simulator knows. A note of what was done goes to standard error.
    bool obey(const std::string& line);

private:
    Generator* m_generator;
    int m_baud;
    int m_farEnd = 0;
    std::string m_pending;
};

}  // namespace kv::sim
