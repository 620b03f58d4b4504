#pragma once

#include <memory>
#include <string>

// The serial line the simulated receiver talks on: a device it opens, or a
// pseudo-terminal it creates, whose far end it publishes as a symlink.

namespace kv::sim {

class Line {
public:
    // A new pseudo-terminal pair; linkPath becomes a symlink to the far end.
    // An existing symlink at linkPath is replaced; any other file there is an error.
    // Its line speed starts at baud.
    static std::unique_ptr<Line> openPty(const std::string& linkPath, std::string& error, int baud = 9600);

    // A serial device, exclusively, raw 8N1, no flow control, at baud.
    static std::unique_ptr<Line> openDevice(const std::string& path, int baud, std::string& error);

    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    int fd() const { return m_fd; }
    bool isPty() const { return m_pty; }
    const std::string& farEnd() const { return m_farEnd; }  // the pty's device path

    // The line speed the far end of a pseudo-terminal is set to, in baud
    // (0 for a device or a speed outside gnss-sim's list).
    int farEndBaud() const;

    // A device's own speed, changed as a receiver changes its port on a
    // baud command (a pseudo-terminal's speed is its far end's to set).
    bool setDeviceSpeed(int baud, std::string& error);

    // Whether a program holds the far end open. Bytes sent while nobody
    // does are lost, as on a cable with nothing plugged in. Always true for
    // a device.
    bool peerPresent() const;

    // The peer has gone: drop what it left unread, so that the next program
    // to open the far end starts with fresh data like on a real port.
    void discardUnread();

    // At the end of a run: wait (up to maxSeconds) until the peer has read
    // what it was sent, since closing a pseudo-terminal throws away what its
    // far end has not read yet, unlike a real line.
    void waitUntilRead(double maxSeconds);

private:
    Line() = default;

    int m_fd = -1;
    bool m_pty = false;
    std::string m_farEnd;
    std::string m_link;
};

}  // namespace kv::sim
