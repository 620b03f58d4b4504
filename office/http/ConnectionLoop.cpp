/*
 * The front of the server: one thread runs an epoll loop that accepts connections, performs TLS
 * handshakes and reads each request's head and body itself. A request that has arrived whole is
 * handed to a pool of worker threads, which answer it through the HTTP library by way of
 * RequestStream. While a connection is Busy it is out of the epoll set and only its worker touches
 * it. The worker then queues it on returned_ and wakes the loop through an eventfd, and
 * takeReturned decides whether to keep or close it. expire enforces every deadline about every 100
 * ms. Refusals are written by the loop itself, and the connection then lingers in Closing.
 */
#include "office/http/ConnectionLoop.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <optional>

namespace kv::office {

struct ConnectionLoop::Conn {
    enum class Phase {
        Handshake, // TLS, before the first request
        Idle,      // between requests: no byte of the next one yet
        Head,
        Body,
        Busy,      // a worker answers
        Closing,   // answered by the front: the client's last bytes are read and dropped
    };
    int fd = -1;
    ssl_st* ssl = nullptr;
    std::string peerIp, localIp;
    int peerPort = 0, localPort = 0;
    Phase phase = Phase::Idle;
    // Compared before each epoll_ctl, so watch can skip an unchanged set and choose between ADD
    // and MOD.
    std::uint32_t events = 0; // watched for; 0: not in the epoll set
    // What the deadline means depends on the phase: the handshake and first request, the
    // keep-alive wait, the time for the whole request, or the end of lingering.
    Clock::time_point deadline;
    // Requests already answered on this connection, checked against requestsPerConnection.
    int served = 0;
    std::string in; // read, not yet part of a request handed on
    // Lets consume spot a request line that grows past its limit without ever ending.
    bool lineSeen = false; // in holds a line end (the request line is whole)

    // The request being read.
    RequestHead head;
    Clock::time_point started;
    // The most body bytes taken for this request's path.
    std::uint64_t bodyLimit = 0;
    // Unused for a chunked body: chunks tracks its end instead.
    std::uint64_t bodyLeft = 0; // with a Content-Length
    std::optional<ChunkedScan> chunks;
    // Bytes taken so far, checked against bodyLimit and used by RequestStream as the body's
    // length.
    std::uint64_t bodySize = 0;
    // Only one of body and spool holds the bytes. beginBody chooses the spool when the expected
    // size exceeds memoryBody.
    std::string body; // a small body
    int spool = -1;   // a large one
};

namespace {

using Conn = ConnectionLoop::Conn;

// Size of the stack buffer used by readSome and by the drain in the Closing phase.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerEvent = 16; // then other connections get their turn
constexpr auto kClosingLinger = std::chrono::seconds(2);

// Only the statuses the front sends itself have a text of their own.
const char* statusText(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    }
    return "Error";
}

// Used for the listening socket. Accepted sockets are made non-blocking by accept4 instead.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Every family that is not AF_INET is read as IPv6.
std::pair<std::string, int> addressOf(const sockaddr_storage& a)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return {text, ntohs(v4.sin_port)};
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return {text, ntohs(v6.sin6_port)};
}

// Writes what fits without waiting (a short answer always does).
void writeNow(Conn& c, const std::string& bytes)
{
    // The result is not checked: a refusal is sent once and the connection closes in any case.
    // OpenSSL's error queue is per thread, so it is cleared to keep old errors from affecting a
    // later SSL_get_error.
    if (c.ssl) {
        SSL_write(c.ssl, bytes.data(), int(bytes.size()));
        ERR_clear_error();
    } else {
        [[maybe_unused]] const ssize_t n = ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

// The request the front read, for the HTTP library: its head and body from
// memory or the spool file, then the end. Answers go to the connection,
// each write waiting up to the write time-out for the client.
class RequestStream : public httplib::Stream {
public:
    RequestStream(Conn& c, std::chrono::milliseconds writeTimeout)
        : c_(c)
        , writeTimeout_(int(writeTimeout.count()))
    {
    }

    // The stream is readable until both the head and the body have been handed out.
    bool is_readable() const override { return headAt_ < c_.head.forwarded.size() || bodyAt_ < c_.bodySize; }
    bool is_writable() const override { return !failed_; }

    // Hands out the head first and then the body, never both in one call.
    ssize_t read(char* ptr, std::size_t size) override
    {
        const std::string& head = c_.head.forwarded;
        if (headAt_ < head.size()) {
            const std::size_t n = std::min(size, head.size() - headAt_);
            std::memcpy(ptr, head.data() + headAt_, n);
            headAt_ += n;
            return ssize_t(n);
        }
        const std::size_t n = std::size_t(std::min<std::uint64_t>(size, c_.bodySize - bodyAt_));
        if (n == 0)
            return 0;
        if (c_.spool >= 0) {
            // pread at bodyAt_ reads from the start of the spool, whatever position the earlier
            // writes left the file at.
            const ssize_t r = ::pread(c_.spool, ptr, n, off_t(bodyAt_));
            // A spool that ends before bodySize counts as a read error.
            if (r <= 0)
                return -1;
            bodyAt_ += std::uint64_t(r);
            return r;
        }
        std::memcpy(ptr, c_.body.data() + bodyAt_, n);
        bodyAt_ += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, std::size_t size) override
    {
        if (!headWritten_) {
            // The library writes the answer's head in one piece first.
            headWritten_ = true;
            const std::string_view head(ptr, size);
            closes_ = head.find("\r\nConnection: close\r\n") != std::string_view::npos;
        }
        std::size_t done = 0;
        while (done < size && !failed_) {
            short want = POLLOUT;
            ssize_t n;
            if (c_.ssl) {
                // Each call is capped at 1 GiB so the length fits SSL_write's int.
                const int r = SSL_write(c_.ssl, ptr + done, int(std::min<std::size_t>(size - done, 1 << 30)));
                n = r;
                if (r <= 0) {
                    const int e = SSL_get_error(c_.ssl, r);
                    ERR_clear_error();
                    // TLS may need to read before it can write, so the wait is for input rather
                    // than output.
                    if (e == SSL_ERROR_WANT_READ)
                        want = POLLIN;
                    else if (e != SSL_ERROR_WANT_WRITE)
                        failed_ = true;
                }
            } else {
                n = ::send(c_.fd, ptr + done, size - done, MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    failed_ = true;
            }
            if (n > 0) {
                done += std::size_t(n);
                continue;
            }
            if (failed_)
                break;
            // Waits for the socket up to the write time-out. A time-out or a poll error fails the
            // stream, and the write returns -1.
            pollfd p{c_.fd, want, 0};
            if (::poll(&p, 1, writeTimeout_) <= 0)
                failed_ = true;
        }
        return failed_ ? -1 : ssize_t(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = c_.peerIp;
        port = c_.peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = c_.localIp;
        port = c_.localPort;
    }
    socket_t socket() const override { return c_.fd; }

    // The answer told the client the connection ends.
    bool closes() const { return closes_; }
    bool failed() const { return failed_; }

private:
    Conn& c_;
    int writeTimeout_;
    std::size_t headAt_ = 0;
    std::uint64_t bodyAt_ = 0;
    bool headWritten_ = false;
    bool closes_ = false;
    bool failed_ = false;
};

// An O_TMPFILE file has no name and vanishes when its descriptor closes. The fallback makes a
// named file and unlinks it at once, with the same effect.
int openSpool(const std::string& dir)
{
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = dir + "/spool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

// Retries after EINTR. A write of 0 bytes counts as failure, so the loop cannot spin.
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

// The epoll data of the wake eventfd and of the listener is the address of their member, and that
// of a connection is its Conn. This lets run tell the three kinds of event apart.
ConnectionLoop::ConnectionLoop(FrontOptions options, Serve serve, Log log)
    : options_(std::move(options))
    , serve_(std::move(serve))
    , log_(std::move(log))
{
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = &wakeFd_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &e);
}

// Frees whatever connections remain, including their TLS state and spool files.
ConnectionLoop::~ConnectionLoop()
{
    for (auto& [p, c] : conns_) {
        if (c->ssl)
            SSL_free(c->ssl);
        if (c->spool >= 0)
            ::close(c->spool);
        ::close(c->fd);
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    ::close(wakeFd_);
    ::close(epollFd_);
}

// The first resolved address that both binds and listens is used. error keeps the last failure, or
// "no address" when no socket could be made.
bool ConnectionLoop::bind(const std::string& host, int port, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int e = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found)) {
        error = ::gai_strerror(e);
        return false;
    }
    error = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // Only SO_REUSEADDR (a restart need not wait for old connections to
        // time out); never SO_REUSEPORT, which would let a second server on
        // the same port take half of the units' requests.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            error = std::strerror(errno);
            ::close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        // Read back from the socket, so a requested port of 0 yields the port the kernel chose.
        port_ = addressOf(bound).second;
        setNonBlocking(fd);
        listenFd_ = fd;
        break;
    }
    ::freeaddrinfo(found);
    if (listenFd_ < 0)
        return false;

    // Room for every connection, the database's and the files'.
    rlimit files{};
    // Raises the soft limit on open files to the hard limit.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        // Leaves files for the rest of the process. For example, a limit of 1024 with 4 workers
        // keeps 64 + 16 = 80 spare, so at most 944 connections, and never fewer than 16.
        const long spare = 64 + 4L * options_.workers;
        options_.maxConnections = int(std::max<long>(16, std::min<long>(options_.maxConnections, long(files.rlim_cur) - spare)));
    }
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = &listenFd_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &e);
    listening_ = true;
    return true;
}

void ConnectionLoop::stop()
{
    stopping_ = true;
    // Wakes epoll_wait at once instead of waiting out its 100 ms time-out.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void ConnectionLoop::run()
{
    // A client gone while it is answered is an error of that write, not
    // the end of the server.
    std::signal(SIGPIPE, SIG_IGN);
    // At least one worker runs, even when workers is 0 or negative.
    for (int i = 0; i < std::max(1, options_.workers); ++i)
        workers_.emplace_back([this] { work(); });

    epoll_event events[256];
    lastExpiry_ = Clock::now();
    while (!stopping_) {
        // The 100 ms time-out lets expire run even when nothing happens.
        const int n = ::epoll_wait(epollFd_, events, 256, 100);
        for (int i = 0; i < n; ++i) {
            void* tag = events[i].data.ptr;
            if (tag == &listenFd_) {
                acceptAll();
            } else if (tag == &wakeFd_) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &count, sizeof count);
                takeReturned();
            } else {
                Conn* c = static_cast<Conn*>(tag);
                // A connection closed earlier in this same batch may still have an event in the
                // array. Its pointer would dangle, so it is looked up first.
                if (conns_.count(c))
                    onEvent(*c, events[i].events);
            }
        }
        if (Clock::now() - lastExpiry_ >= std::chrono::milliseconds(100))
            expire();
    }

    // No new connections; the requests read whole are answered, then the
    // workers end.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    {
        std::lock_guard lock(lock_);
        // A worker returns only once the queue is empty, so every request already dispatched is
        // answered before the joins finish.
        workersEnd_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
    // The connections the workers returned last; stopping_ makes takeReturned close them.
    takeReturned();
    while (!conns_.empty())
        close(*conns_.begin()->second);
}

void ConnectionLoop::work()
{
    for (;;) {
        Conn* c = nullptr;
        {
            std::unique_lock lock(lock_);
            ready_.wait(lock, [this] { return !jobs_.empty() || workersEnd_; });
            if (jobs_.empty())
                return;
            c = jobs_.front();
            jobs_.pop_front();
        }
        RequestStream stream(*c, options_.writeTimeout);
        // For example, with requestsPerConnection at 100, the request whose served count is 99 is
        // the last one. The answer is told to close the connection.
        const bool closeAfter = c->head.close || c->served + 1 >= options_.requestsPerConnection || stopping_;
        bool closed = false;
        bool ok = false;
        try {
            // Any exception counts as a failed answer, and the connection is then closed.
            ok = serve_(stream, closeAfter, closed, c->ssl);
        } catch (...) {
            ok = false;
        }
        const bool keep = ok && !closed && !closeAfter && !stream.closes() && !stream.failed();
        {
            std::lock_guard lock(lock_);
            // From here on only the loop thread touches the connection again, in takeReturned.
            returned_.emplace_back(c, keep);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void ConnectionLoop::acceptAll()
{
    // Stops at the connection limit. Anything left waits in the kernel's backlog until close makes
    // room.
    while (int(conns_.size()) < options_.maxConnections) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN, or the client gave up meanwhile
        auto owned = std::make_unique<Conn>();
        Conn& c = *owned;
        c.fd = fd;
        std::tie(c.peerIp, c.peerPort) = addressOf(peer);
        sockaddr_storage local{};
        len = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
        std::tie(c.localIp, c.localPort) = addressOf(local);
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // The first request (and the handshake) within the request time.
        c.deadline = Clock::now() + options_.requestTimeout;
        // With TLS, the connection starts in Handshake, and onEvent sends every event to handshake
        // until it finishes.
        if (options_.tls) {
            c.ssl = SSL_new(options_.tls);
            SSL_set_fd(c.ssl, fd);
            SSL_set_accept_state(c.ssl);
            c.phase = Conn::Phase::Handshake;
        }
        // The map owns the Conn. Its raw address is both the key and the epoll tag.
        conns_.emplace(&c, std::move(owned));
        watch(c, EPOLLIN);
    }
    // Full: the rest wait in the kernel's queue until a connection ends.
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
    listening_ = false;
}

void ConnectionLoop::watch(Conn& c, std::uint32_t events)
{
    if (c.events == events)
        return;
    epoll_event e{};
    e.events = events;
    e.data.ptr = &c;
    // Events of 0 take the socket out of the epoll set. Otherwise ADD or MOD is chosen by whether
    // it was in the set before.
    if (events == 0)
        ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
    else
        ::epoll_ctl(epollFd_, c.events ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &e);
    c.events = events;
}

void ConnectionLoop::close(Conn& c)
{
    // Leaves epoll and frees the request's spool before the descriptor closes. After the erase, c
    // is destroyed and must not be used.
    watch(c, 0);
    endRequest(c);
    if (c.ssl) {
        SSL_free(c.ssl);
        c.ssl = nullptr;
    }
    ::close(c.fd);
    conns_.erase(&c);
    // Re-arms the listener that acceptAll removed once there is room again, but not while
    // stopping.
    if (!listening_ && !stopping_ && listenFd_ >= 0 && int(conns_.size()) < options_.maxConnections) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = &listenFd_;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &e);
        listening_ = true;
    }
}

void ConnectionLoop::endRequest(Conn& c)
{
    // spooled_ counts the open spool files against maxSpooled, so every close must decrement it.
    if (c.spool >= 0) {
        ::close(c.spool);
        c.spool = -1;
        --spooled_;
    }
    c.body.clear();
    // Gives back the memory of a large in-memory body between requests. in is left alone because
    // it may hold the next request.
    c.body.shrink_to_fit();
    c.chunks.reset();
    c.bodySize = 0;
    c.bodyLeft = 0;
    c.head = RequestHead();
}

void ConnectionLoop::onEvent(Conn& c, std::uint32_t events)
{
    switch (c.phase) {
    case Conn::Phase::Handshake:
        return handshake(c);
    case Conn::Phase::Closing: {
        // Drains at most 16 × 64 KiB per event so other connections get a turn. The connection
        // closes at end of stream or on a real error.
        char drop[kReadChunk];
        for (int i = 0; i < kReadsPerEvent; ++i) {
            const ssize_t n = ::recv(c.fd, drop, sizeof drop, 0);
            if (n > 0)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            return close(c);
        }
        return;
    }
    // The worker owns the connection, and events are ignored.
    case Conn::Phase::Busy:
        return;
    default:
        if (events & (EPOLLIN | EPOLLOUT | EPOLLHUP | EPOLLERR))
            readSome(c);
    }
}

void ConnectionLoop::handshake(Conn& c)
{
    const int r = SSL_do_handshake(c.ssl);
    if (r == 1) {
        // Bytes of the first request may already sit decrypted inside OpenSSL, where epoll cannot
        // report them, so reading starts at once.
        c.phase = Conn::Phase::Idle;
        watch(c, EPOLLIN);
        return readSome(c);
    }
    const int e = SSL_get_error(c.ssl, r);
    ERR_clear_error();
    if (e == SSL_ERROR_WANT_READ)
        return watch(c, EPOLLIN);
    if (e == SSL_ERROR_WANT_WRITE)
        return watch(c, EPOLLOUT);
    close(c); // not TLS, or no common ground: nothing to answer in
}

void ConnectionLoop::readSome(Conn& c)
{
    char buf[kReadChunk];
    for (int i = 0; i < kReadsPerEvent; ++i) {
        // Checked on every pass because consume may have dispatched or refused the request.
        if (c.phase != Conn::Phase::Idle && c.phase != Conn::Phase::Head && c.phase != Conn::Phase::Body)
            return;
        ssize_t n;
        if (c.ssl) {
            const int r = SSL_read(c.ssl, buf, int(sizeof buf));
            n = r;
            if (r <= 0) {
                const int e = SSL_get_error(c.ssl, r);
                ERR_clear_error();
                if (e == SSL_ERROR_WANT_READ)
                    return watch(c, EPOLLIN);
                if (e == SSL_ERROR_WANT_WRITE)
                    return watch(c, EPOLLOUT);
                // Any other TLS error is treated like the end of the stream.
                n = 0;
            }
        } else {
            n = ::recv(c.fd, buf, sizeof buf, 0);
            // With level-triggered epoll, a read cut short by a signal is reported again, so it is
            // not retried here.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return watch(c, EPOLLIN);
        }
        if (n <= 0) {
            // The client ended (or failed): what it left unfinished is dropped.
            return close(c);
        }
        consume(c, buf, std::size_t(n));
    }
}

void ConnectionLoop::consume(Conn& c, const char* data, std::size_t size)
{
    if (c.phase == Conn::Phase::Idle) {
        // The request time starts at the first byte of the request, not when the keep-alive wait
        // began.
        c.phase = Conn::Phase::Head;
        c.lineSeen = false;
        c.started = Clock::now();
        c.deadline = c.started + options_.requestTimeout;
    }
    if (c.phase == Conn::Phase::Body) {
        const std::size_t used = feedBody(c, data, size);
        if (used < size)
            c.in.append(data + used, size - used); // the next request, sent ahead
        return;
    }
    if (c.phase != Conn::Phase::Head)
        return;
    c.in.append(data, size);
    // Scanned again only when it can have changed: a line ended, or a limit
    // may be passed (a head sent a byte at a time is not scanned whole each time).
    const bool lineEnd = std::memchr(data, '\n', size) != nullptr;
    // For example, with a line limit of 8192, a request line reaching 8193 bytes with no line end
    // still triggers a scan, so scanHead can judge it.
    const bool overLimit = c.in.size() > options_.head.maxBytes || (!c.lineSeen && c.in.size() > options_.head.maxRequestLine);
    c.lineSeen = c.lineSeen || lineEnd;
    if (!lineEnd && !overLimit)
        return;
    // The whole of in is scanned each time, and the head ends up in c.head.
    c.head = scanHead(c.in, options_.head);
    switch (c.head.state) {
    case RequestHead::State::Incomplete:
        return;
    case RequestHead::State::Refused:
        return refuse(c, c.head.status, c.head.reason);
    case RequestHead::State::Complete:
        break;
    }
    // What follows the head is either this request's body or the start of the next request.
    const std::string rest = c.in.substr(c.head.size);
    c.in.clear();
    beginBody(c);
    // A refused request (Closing) drops the rest. A request without a body (Busy) keeps the rest
    // as the next request.
    if (c.phase == Conn::Phase::Body && !rest.empty())
        consume(c, rest.data(), rest.size());
    else if (c.phase == Conn::Phase::Busy)
        c.in = rest;
}

void ConnectionLoop::beginBody(Conn& c)
{
    const RequestHead& h = c.head;
    c.bodyLimit = options_.bodyLimit ? options_.bodyLimit(h.path) : options_.memoryBody;
    // A declared length over the limit is refused before a single body byte is read.
    if (h.contentLength && *h.contentLength > c.bodyLimit)
        return refuse(c, 413, "the request body is larger than " + std::to_string(c.bodyLimit) + " bytes");
    if (!h.chunked && h.contentLength.value_or(0) == 0)
        return dispatch(c);
    // A chunked body has an unknown size, so it is assumed to reach the limit. With a limit above
    // memoryBody it is therefore always spooled.
    const std::uint64_t expected = h.contentLength.value_or(c.bodyLimit);
    if (expected > options_.memoryBody) {
        if (spooled_ >= options_.maxSpooled)
            return refuse(c, 503, "the server takes " + std::to_string(options_.maxSpooled) + " uploads at once; try again later",
                          "Retry-After: 30\r\n");
        c.spool = openSpool(options_.spoolDir);
        if (c.spool < 0)
            return refuse(c, 500, "cannot store the request body");
        ++spooled_;
        // A large body gets time by its length, at the least rate allowed.
        c.deadline = c.started + options_.requestTimeout
            + std::chrono::milliseconds(expected * 1000 / std::max<std::uint64_t>(1, options_.minUploadRate));
    }
    if (h.chunked)
        c.chunks.emplace();
    else
        c.bodyLeft = *h.contentLength;
    c.phase = Conn::Phase::Body;
    // Sent only after the checks have passed, so a refused client never receives 100 Continue.
    if (h.expectContinue)
        writeNow(c, "HTTP/1.1 100 Continue\r\n\r\n");
}

// Returns how many bytes belong to this body. After a refusal it returns all of them, so the
// caller keeps none as a next request.
std::size_t ConnectionLoop::feedBody(Conn& c, const char* data, std::size_t size)
{
    std::size_t take;
    if (c.chunks) {
        // The bytes are stored as they were received, chunk framing included, and bodySize counts
        // them that way.
        take = c.chunks->feed(std::string_view(data, size));
        if (c.chunks->failed()) {
            refuse(c, 400, "a malformed chunked body");
            return size;
        }
    } else {
        take = std::size_t(std::min<std::uint64_t>(c.bodyLeft, size));
        c.bodyLeft -= take;
    }
    c.bodySize += take;
    // The running total also bounds a chunked body, which declares no length.
    if (c.bodySize > c.bodyLimit) {
        refuse(c, 413, "the request body is larger than " + std::to_string(c.bodyLimit) + " bytes");
        return size;
    }
    if (c.spool >= 0) {
        if (!writeAll(c.spool, data, take)) {
            refuse(c, 500, "cannot store the request body");
            return size;
        }
    } else {
        c.body.append(data, take);
    }
    if (c.chunks ? c.chunks->done() : c.bodyLeft == 0)
        dispatch(c);
    return take;
}

void ConnectionLoop::dispatch(Conn& c)
{
    c.phase = Conn::Phase::Busy;
    // Taken out of epoll before the handoff, so the loop cannot read while a worker owns the
    // connection.
    watch(c, 0);
    {
        std::lock_guard lock(lock_);
        jobs_.push_back(&c);
    }
    ready_.notify_one();
}

void ConnectionLoop::takeReturned()
{
    std::vector<std::pair<Conn*, bool>> back;
    {
        std::lock_guard lock(lock_);
        // Swapping under the lock keeps it held only briefly. The connections are then handled
        // without it.
        back.swap(returned_);
    }
    for (auto [c, keep] : back) {
        endRequest(*c);
        // While stopping, even a connection that could be kept is closed.
        if (!keep || stopping_) {
            close(*c);
            continue;
        }
        ++c->served;
        c->phase = Conn::Phase::Idle;
        c->deadline = Clock::now() + options_.keepAlive;
        // A request sent ahead is read on at once.
        if (!c->in.empty()) {
            std::string ahead;
            ahead.swap(c->in);
            consume(*c, ahead.data(), ahead.size());
        }
        // consume may have refused (Closing, which already watches for input) or dispatched (Busy,
        // out of epoll). Only a connection still reading is watched again.
        if (conns_.count(c) && (c->phase == Conn::Phase::Idle || c->phase == Conn::Phase::Head || c->phase == Conn::Phase::Body)) {
            watch(*c, EPOLLIN);
            // Decrypted bytes buffered in OpenSSL do not make the socket readable, so they are
            // read now.
            if (c->ssl && SSL_has_pending(c->ssl))
                readSome(*c);
        }
    }
}

void ConnectionLoop::refuse(Conn& c, int status, const std::string& reason, const std::string& extraHeaders)
{
    logRefusal(c, status, reason);
    const std::string body = reason + "\n";
    // extraHeaders must end each line with CRLF, as "Retry-After: 30\r\n" does.
    writeNow(c, "HTTP/1.1 " + std::to_string(status) + " " + statusText(status)
                    + "\r\nContent-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\nContent-Length: "
                    + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
    endRequest(c);
    c.in.clear();
    c.in.shrink_to_fit();
    // The client may still be sending: its bytes are read and dropped for a
    // moment, so that the answer reaches it instead of a reset.
    if (c.ssl) {
        SSL_shutdown(c.ssl);
        ERR_clear_error();
    }
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Conn::Phase::Closing;
    c.deadline = Clock::now() + kClosingLinger;
    watch(c, EPOLLIN);
}

void ConnectionLoop::logRefusal(const Conn& c, int status, const std::string& reason)
{
    // A flood of refusals would flood the log: ten lines a second at most.
    const std::int64_t second =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
    // The count of a second is written when a refusal arrives in a later second. For example, 14
    // refusals within one second give 10 lines, then "4 more requests refused" at the next
    // refusal.
    if (second != logSecond_) {
        if (unlogged_)
            log_(std::to_string(unlogged_) + " more requests refused");
        logSecond_ = second;
        logged_ = 0;
        unlogged_ = 0;
    }
    if (++logged_ > 10) {
        ++unlogged_;
        return;
    }
    log_("refused " + (c.head.method.empty() ? std::string("a request") : c.head.method + " " + c.head.path) + " from "
         + c.peerIp + ": " + std::to_string(status) + " " + reason);
}

void ConnectionLoop::expire()
{
    const Clock::time_point now = Clock::now();
    lastExpiry_ = now;
    // Due connections are collected first because close erases from conns_, which would break the
    // iteration.
    std::vector<Conn*> due;
    for (auto& [p, c] : conns_)
        if (c->phase != Conn::Phase::Busy && c->deadline <= now)
            due.push_back(p);
    for (Conn* c : due) {
        // A request that has started gets a 408 answer. Anything else (idle, a handshake that
        // never finished, or a linger that is over) is closed without a word.
        if (c->phase == Conn::Phase::Head || c->phase == Conn::Phase::Body) {
            refuse(*c, 408,
                   "the request did not arrive whole within " + std::to_string(options_.requestTimeout.count() / 1000) + " s");
            c->deadline = now + kClosingLinger;
        } else {
            close(*c); // idle, a handshake never finished, or done lingering
        }
    }
}

} // namespace kv::office
