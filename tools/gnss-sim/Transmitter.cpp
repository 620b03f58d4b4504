#include "Transmitter.h"

#include "Commands.h"
#include "Line.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace kv::sim {

namespace {

constexpr double kEps = 1e-9;

bool writeAll(int fd, const char* data, std::size_t size, std::string& error)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = std::string("write failed: ") + std::strerror(errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

double monotonicSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

bool transmitUnpaced(EpochSource& source, FaultInjector& faults, double durationS, int outFd, TransmitStats& stats,
                     std::string& error)
{
    while (auto epoch = source.next()) {
        if (durationS >= 0.0 && epoch->offsetS >= durationS - kEps)
            break;
        const std::vector<Chunk> chunks = faults.apply(*epoch);
        if (!chunks.empty())
            ++stats.fixesSent;
        for (const Chunk& c : chunks) {
            if (!writeAll(outFd, c.bytes.data(), c.bytes.size(), error))
                return errno == EPIPE;  // the reader has had enough (| head): a normal end
            stats.bytesSent += static_cast<std::int64_t>(c.bytes.size());
        }
    }
    return true;
}

bool transmitPaced(EpochSource& source, FaultInjector& faults, double durationS, Line& line, int baud, int listenFd,
                   const volatile std::sig_atomic_t* stop, TransmitStats& stats, std::string& error,
                   ReceiverCommands* commands, const Delivery& delivery)
{
    // 8N1: ten bit times per byte. USB has no line speed that matters here.
    double bytesPerSecond = delivery.usb ? 1e9 : baud / 10.0;
    // Written in slices of about 10 ms of line time, so that the peer sees a
    // steady trickle, not whole sentences at once; over USB a fix at once or
    // packet by packet.
    std::size_t slice = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(bytesPerSecond * 0.01)));
    double sliceSeconds = 0.0;  // over USB, the time one write occupies the bus
    if (delivery.usb) {
        slice = delivery.packetBytes > 0 ? static_cast<std::size_t>(delivery.packetBytes) : std::string::npos;
        sliceSeconds = delivery.packetBytes > 0 ? 0.001 : 0.0;
    }

    struct Pending {
        std::string bytes;
        std::size_t pos = 0;
        int pauseMs = 0;
        bool pauseArmed = false;
        double notBefore = 0.0;  // s since start
    };
    std::deque<Pending> queue;
    std::size_t queued = 0;

    const double t0 = monotonicSeconds();
    double lineFree = 0.0;  // s since start when the last written byte has left
    std::optional<Epoch> next = source.next();
    bool peer = line.peerPresent();
    int deviceBaud = baud; // what a device is set to
    char buf[4096];

    for (;;) {
        if (stop && *stop)
            return true;
        if (commands) {
            commands->farEndSpeed(line.farEndBaud());
            if (!line.isPty() && commands->baud() != deviceBaud) {
                // The receiver's port follows its baud command; the program
                // on the line is expected to follow with its own.
                deviceBaud = commands->baud();
                std::string speedError;
                if (!line.setDeviceSpeed(deviceBaud, speedError))
                    std::fprintf(stderr, "gnss-sim: %s\n", speedError.c_str());
            }
            if (!delivery.usb) {
                bytesPerSecond = commands->baud() / 10.0;
                slice = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(bytesPerSecond * 0.01)));
            }
        }
        double now = monotonicSeconds() - t0;

        // Fixes that are due.
        while (next && next->offsetS <= now + kEps) {
            if (durationS >= 0.0 && next->offsetS >= durationS - kEps) {
                next.reset();
                break;
            }
            if (static_cast<double>(queued) > bytesPerSecond) {
                // More than a second behind: a receiver drops the fix rather
                // than let its output age without bound.
                ++stats.fixesDropped;
            } else {
                std::vector<Chunk> chunks = faults.apply(*next);
                if (!chunks.empty())
                    ++stats.fixesSent;
                for (Chunk& c : chunks) {
                    if (c.bytes.empty())
                        continue;
                    queued += c.bytes.size();
                    queue.push_back({std::move(c.bytes), 0, c.pauseBeforeMs, false, 0.0});
                }
            }
            next = source.next();
        }
        if (!next && queue.empty()) {
            // Let the last bytes leave the line and reach the peer.
            if (lineFree > now)
                usleep(static_cast<useconds_t>((lineFree - now) * 1e6));
            line.waitUntilRead(2.0);
            return true;
        }

        // One slice when the line is free.
        double writeAt = 1e300;
        if (!queue.empty()) {
            Pending& head = queue.front();
            if (head.pauseMs > 0 && !head.pauseArmed && head.pos == 0) {
                head.notBefore = std::max(now, lineFree) + head.pauseMs / 1000.0;
                head.pauseArmed = true;
            }
            writeAt = std::max(lineFree, head.notBefore);
            if (now >= writeAt) {
                const std::size_t n = std::min(slice, head.bytes.size() - head.pos);
                if (peer) {
                    ssize_t w = write(line.fd(), head.bytes.data() + head.pos, n);
                    if (w < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                        error = std::string("write to the line failed: ") + std::strerror(errno);
                        return false;
                    }
                    w = std::max<ssize_t>(w, 0);
                    stats.bytesSent += w;
                    stats.bytesOverrun += static_cast<std::int64_t>(n) - w;
                } else {
                    stats.bytesUnheard += static_cast<std::int64_t>(n);
                }
                lineFree = std::max(lineFree, now) +
                           (delivery.usb ? sliceSeconds : static_cast<double>(n) / bytesPerSecond);
                head.pos += n;
                queued -= n;
                if (head.pos == head.bytes.size())
                    queue.pop_front();
                continue;
            }
        }

        // Wait for the next thing to do, listening meanwhile.
        double wake = std::min(writeAt, next ? next->offsetS : 1e300);
        if (!peer)
            wake = std::min(wake, now + 0.01);  // look for a peer every 10 ms
        const double waitS = std::clamp(wake - now, 0.0, 0.5);
        timespec ts{static_cast<time_t>(waitS), static_cast<long>((waitS - std::floor(waitS)) * 1e9)};
        pollfd p{line.fd(), POLLIN, 0};
        const int r = ppoll(&p, peer ? 1 : 0, &ts, nullptr);
        if (r < 0 && errno != EINTR) {
            error = std::string("waiting on the line failed: ") + std::strerror(errno);
            return false;
        }
        if (peer && r > 0) {
            if (p.revents & POLLIN) {
                const ssize_t n = read(line.fd(), buf, sizeof buf);
                if (n > 0) {
                    stats.bytesHeard += n;
                    if (listenFd >= 0 && !writeAll(listenFd, buf, static_cast<std::size_t>(n), error))
                        return false;
                    if (commands)
                        commands->heard(buf, static_cast<std::size_t>(n));
                }
            }
            if ((p.revents & (POLLHUP | POLLERR)) && !line.isPty()) {
                error = "the device " + line.farEnd() + " went away";
                return false;
            }
        }
        const bool nowPeer = line.peerPresent();
        if (peer && !nowPeer)
            line.discardUnread();
        peer = nowPeer;
    }
}

}  // namespace kv::sim
