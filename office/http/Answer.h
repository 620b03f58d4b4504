#pragma once
// Bodies as the server sends them: bytes made before (a file, or its
// compressed copy) sent as they are, and an answer made for one request
// compressed for the browser that takes it. The server library sends a body
// it is given as it is, and the answers of the map pages are hundreds of
// kilobytes of JSON: a tenth of that crosses a farm's mobile link.
#include <QByteArray>

#include <httplib.h>

#include <string>
#include <string_view>

namespace kv::office {

// Whether the request's Accept-Encoding takes a coding ("br", "gzip").
bool acceptsEncoding(const httplib::Request& req, std::string_view coding);

// Bytes made before, sent as they are (the library compresses nothing given
// with its length).
void sendBytes(httplib::Response& res, const QByteArray& bytes, const std::string& type);

// An answer made for this request: Brotli or gzip at a quick setting when
// the browser takes one and the answer is worth it; plain otherwise, and
// always plain for a request of a range.
void sendAnswer(const httplib::Request& req, httplib::Response& res, const std::string& body, const std::string& type);

} // namespace kv::office
