#pragma once
// The front of the server: one thread waits on every connection (epoll),
// does the TLS handshake, and reads each request whole, its head bounded in
// size and lines and the whole request in time, before a worker sees it.
// Workers only answer: a client that sends slowly, or not at all, holds a
// connection and a little memory, never a worker, so however many such
// connections are open a short request is answered at once.
//
// Small bodies are kept in memory, large ones (uploads) written to an
// unnamed file in the spool folder as they come, each within a time that
// grows with its announced length. What the front refuses it answers itself
// (408, 413, 414, 431, 503 and 400 for a malformed head) and closes the
// connection. Between requests a kept-alive connection waits in the loop
// again, not in a worker.
#include "office/http/RequestHead.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ssl_st;
struct ssl_ctx_st;

namespace kv::office {

struct FrontOptions {
    HeadLimits head;
    std::chrono::milliseconds requestTimeout{30000}; // a request's head and a small body, from its first byte
    std::uint64_t minUploadRate = 16 * 1024;         // bytes a second a large body may take on average, beyond that
    std::size_t memoryBody = 64 * 1024;              // larger bodies go to the spool folder
    int maxConnections = 4096;                       // open at once; more wait in the kernel's queue
    int maxSpooled = 8;                              // large bodies on their way in at once; more get 503
    int workers = 16;
    std::chrono::milliseconds keepAlive{5000};       // an idle connection between requests
    int requestsPerConnection = 100;
    std::chrono::milliseconds writeTimeout{30000};   // an answer's write waiting for the client
    std::string spoolDir;
    // The largest body a path takes.
    std::function<std::uint64_t(const std::string& path)> bodyLimit;
    ssl_ctx_st* tls = nullptr; // null: plain HTTP
};

class ConnectionLoop {
public:
    // Answers the one request stream holds, on a worker. closeAfter: the
    // connection ends after this answer. Returns false when the connection
    // cannot go on; sets closed when the client asked to close it. ssl: the
    // connection's TLS, or null.
    using Serve = std::function<bool(httplib::Stream& stream, bool closeAfter, bool& closed, ssl_st* ssl)>;
    using Log = std::function<void(const std::string&)>;

    ConnectionLoop(FrontOptions options, Serve serve, Log log);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    // Binds host:port (0: any free port) for this process alone: a port
    // another server listens on is refused, never shared. False with the
    // reason when it cannot.
    bool bind(const std::string& host, int port, std::string& error);
    int port() const { return port_; }
    int listenFd() const { return listenFd_; }

    // Serves until stop(); the requests already read are answered first.
    void run();
    // May be called from a signal handler.
    void stop();

    struct Conn;

private:
    using Clock = std::chrono::steady_clock;

    void acceptAll();
    void onEvent(Conn& c, std::uint32_t events);
    void handshake(Conn& c);
    void readSome(Conn& c);
    void consume(Conn& c, const char* data, std::size_t size);
    void beginBody(Conn& c);
    std::size_t feedBody(Conn& c, const char* data, std::size_t size);
    void dispatch(Conn& c);
    void refuse(Conn& c, int status, const std::string& reason, const std::string& extraHeaders = {});
    void watch(Conn& c, std::uint32_t events);
    void close(Conn& c);
    void expire();
    void takeReturned();
    void endRequest(Conn& c);
    void logRefusal(const Conn& c, int status, const std::string& reason);
    void work();

    FrontOptions options_;
    Serve serve_;
    Log log_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    int port_ = 0;
    bool listening_ = false; // the listening socket is watched (below the connection limit)
    std::atomic<bool> stopping_{false};
    std::map<Conn*, std::unique_ptr<Conn>> conns_;
    int spooled_ = 0;
    Clock::time_point lastExpiry_;

    // Refusals logged this second, and those left out of the log.
    std::int64_t logSecond_ = 0;
    int logged_ = 0;
    int unlogged_ = 0;

    // Requests read whole, for the workers; connections back from them.
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Conn*> jobs_;
    std::vector<std::pair<Conn*, bool>> returned_; // connection, kept alive
    bool workersEnd_ = false;
    std::vector<std::thread> workers_;
};

} // namespace kv::office
