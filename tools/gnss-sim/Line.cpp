#include "Line.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv::sim {

namespace {

std::string lastError() { return std::strerror(errno); }

speed_t speedConstant(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

void makeRaw8N1(termios& t)
{
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

}  // namespace

std::unique_ptr<Line> Line::openPty(const std::string& linkPath, std::string& error, int baud)
{
    struct stat st {};
    if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = linkPath + " exists and is not a symlink; not replacing it";
        return nullptr;
    }

    std::unique_ptr<Line> line(new Line);
    line->m_pty = true;
    line->m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (line->m_fd < 0 || grantpt(line->m_fd) != 0 || unlockpt(line->m_fd) != 0) {
        error = "cannot create a pseudo-terminal: " + lastError();
        return nullptr;
    }
    const char* name = ptsname(line->m_fd);
    if (!name) {
        error = "cannot create a pseudo-terminal: " + lastError();
        return nullptr;
    }
    line->m_farEnd = name;
    fcntl(line->m_fd, F_SETFD, FD_CLOEXEC);

    // Open the far end once to give it raw 8N1 settings (so CR, LF and every
    // other byte pass untouched) and close it again, so that "nobody has it
    // open" shows as a hang-up on our end from the start. A read waits for
    // at least one byte, so that plain `cat` on the link shows the sentences
    // instead of ending at once; programs set their own time-outs.
    const int far = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (far < 0) {
        error = "cannot open " + line->m_farEnd + ": " + lastError();
        return nullptr;
    }
    termios t {};
    if (tcgetattr(far, &t) == 0) {
        makeRaw8N1(t);
        t.c_cc[VMIN] = 1;
        cfsetspeed(&t, speedConstant(baud) != B0 ? speedConstant(baud) : B9600);
        tcsetattr(far, TCSANOW, &t);
    }
    close(far);

    // Publish atomically: a temporary link renamed over the old one.
    const std::string tmp = linkPath + ".tmp" + std::to_string(getpid());
    unlink(tmp.c_str());
    if (symlink(name, tmp.c_str()) != 0 || rename(tmp.c_str(), linkPath.c_str()) != 0) {
        error = "cannot create the symlink " + linkPath + ": " + lastError();
        unlink(tmp.c_str());
        return nullptr;
    }
    line->m_link = linkPath;
    return line;
}

std::unique_ptr<Line> Line::openDevice(const std::string& path, int baud, std::string& error)
{
    std::unique_ptr<Line> line(new Line);
    line->m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line->m_fd < 0) {
        error = "cannot open " + path + ": " + lastError();
        return nullptr;
    }
    termios t {};
    if (tcgetattr(line->m_fd, &t) != 0) {
        error = "cannot open " + path + ": not a serial device (" + lastError() + ")";
        return nullptr;
    }
    if (ioctl(line->m_fd, TIOCEXCL) != 0) {
        error = "cannot open " + path + " exclusively: " + lastError();
        return nullptr;
    }
    makeRaw8N1(t);
    if (cfsetspeed(&t, speedConstant(baud)) != 0 || tcsetattr(line->m_fd, TCSANOW, &t) != 0) {
        error = "cannot set " + path + " to " + std::to_string(baud) + " baud 8N1: " + lastError();
        return nullptr;
    }
    tcflush(line->m_fd, TCIOFLUSH);
    line->m_farEnd = path;
    return line;
}

Line::~Line()
{
    if (m_fd >= 0)
        close(m_fd);
    if (!m_link.empty()) {
        // Remove the link only while it is still ours.
        char target[PATH_MAX];
        const ssize_t n = readlink(m_link.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == m_farEnd)
            unlink(m_link.c_str());
    }
}

bool Line::setDeviceSpeed(int baud, std::string& error)
{
    termios t {};
    if (m_pty || tcgetattr(m_fd, &t) != 0 || speedConstant(baud) == B0 || cfsetspeed(&t, speedConstant(baud)) != 0
        || tcsetattr(m_fd, TCSANOW, &t) != 0) {
        error = "cannot set " + m_farEnd + " to " + std::to_string(baud) + " baud: " + (m_pty ? "not a device" : lastError());
        return false;
    }
    return true;
}

int Line::farEndBaud() const
{
    termios t {};
    // On a pseudo-terminal our end reads the settings its far end was given.
    if (!m_pty || tcgetattr(m_fd, &t) != 0)
        return 0;
    for (int baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400})
        if (cfgetospeed(&t) == speedConstant(baud))
            return baud;
    return 0;
}

bool Line::peerPresent() const
{
    if (!m_pty)
        return true;
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, 0) < 0)
        return true;
    return (p.revents & POLLHUP) == 0;
}

void Line::waitUntilRead(double maxSeconds)
{
    if (!m_pty || !peerPresent())
        return;
    // The far end's input queue is the tty's own, so any descriptor of it
    // tells how much is waiting.
    const int far = open(m_farEnd.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (far < 0)
        return;
    for (double waited = 0.0; waited < maxSeconds; waited += 0.005) {
        int waiting = 0;
        if (ioctl(far, FIONREAD, &waiting) != 0 || waiting == 0)
            break;
        usleep(5000);
    }
    close(far);
}

void Line::discardUnread()
{
    if (!m_pty)
        return;
    const int far = open(m_farEnd.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (far >= 0) {
        tcflush(far, TCIFLUSH);
        close(far);
    }
}

}  // namespace kv::sim
