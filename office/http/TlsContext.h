#pragma once
// The server's side of TLS (OpenSSL): its certificate chain and key, read
// once at start, and TLS 1.2 or newer without renegotiation.
#include <string>

struct ssl_ctx_st;

namespace kv::office {

class TlsContext {
public:
    // Throws std::runtime_error with the reason (a file that cannot be read,
    // a key that does not belong to the certificate).
    TlsContext(const std::string& certFile, const std::string& keyFile);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* get() const { return ctx_; }

private:
    ssl_ctx_st* ctx_ = nullptr;
};

} // namespace kv::office
