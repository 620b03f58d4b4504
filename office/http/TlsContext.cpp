/*
 * Builds the server's OpenSSL context; each failure after SSL_CTX_new frees the context before
 * throwing, since a throwing constructor runs no destructor.
 */
#include "office/http/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace kv::office {
namespace {

std::string sslError()
{
    // Takes the oldest queued error and clears the rest, so a later failure does not report a
    // stale one.
    const unsigned long e = ERR_get_error();
    char text[256] = {};
    if (e)
        ERR_error_string_n(e, text, sizeof text);
    ERR_clear_error();
    return e ? std::string(text) : std::string("unknown error");
}

} // namespace

TlsContext::TlsContext(const std::string& certFile, const std::string& keyFile)
{
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_)
        throw std::runtime_error("TLS: " + sslError());
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx_, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Lets SSL_write finish part of a buffer and then be called again with the same data at
    // another address.
    SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(ctx_, certFile.c_str()) != 1) {
        const std::string why = sslError();
        SSL_CTX_free(ctx_);
        throw std::runtime_error("cannot read the certificate " + certFile + ": " + why);
    }
    if (SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        const std::string why = sslError();
        SSL_CTX_free(ctx_);
        throw std::runtime_error("cannot read the key " + keyFile + ": " + why);
    }
    // Refuses a key that does not match the certificate's public key.
    if (SSL_CTX_check_private_key(ctx_) != 1) {
        SSL_CTX_free(ctx_);
        throw std::runtime_error("the key " + keyFile + " does not belong to the certificate " + certFile);
    }
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

} // namespace kv::office
