#pragma once
// A password from the operator of the server: asked twice on the terminal
// with the echo off, or one line of standard input when that is no terminal
// (scripts, tests). Throws std::runtime_error when the two differ or none
// came.
#include <QString>

namespace kv::office {

QString readPassword(const QString& user);

} // namespace kv::office
