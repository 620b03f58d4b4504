/*
 * Reads a password from standard input, turning terminal echo off while one line is read and
 * restoring the saved settings afterwards. readPassword prompts on standard error twice when input
 * is a terminal, and otherwise takes one line without a prompt.
 */
#include "office/auth/PasswordPrompt.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

namespace kv::office {
namespace {

std::string readLine(bool hidden)
{
    termios saved{};
    // If tcgetattr fails, echo is left as it is and nothing is restored later.
    const bool terminal = hidden && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    // Settings are restored before any throw, so the terminal is not left silent; the newline
    // stands in for the unechoed Enter.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!got)
        throw std::runtime_error("no password given");
    // Drops the carriage return of a CRLF line.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

QString readPassword(const QString& user)
{
    if (!::isatty(STDIN_FILENO))
        return QString::fromStdString(readLine(false));
    std::fprintf(stderr, "Password for %s: ", user.toLocal8Bit().constData());
    const std::string first = readLine(true);
    std::fputs("Again: ", stderr);
    if (readLine(true) != first)
        throw std::runtime_error("the two passwords differ");
    return QString::fromStdString(first);
}

} // namespace kv::office
