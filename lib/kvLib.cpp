/*
 * Implements the library's two C entry points. Each catches every C++ exception at its boundary
 * and answers with an error code or an empty text instead.
 */
#include "kvLib.h"

#include "common/InstallPath.h"
#include "common/LogLine.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

// Default visibility keeps the entry points exported when the library is built with hidden
// symbols.
#define KVLIB_EXPORT __attribute__((visibility("default")))

extern "C" KVLIB_EXPORT int WriteLog(const char* message)
{
    // No C++ exception may leave through a C interface.
    try {
        // A null message is passed on as an empty text.
        const QByteArrayView text = message ? QByteArrayView(message, qsizetype(std::strlen(message))) : QByteArrayView();
        return kv::appendLogLine(kv::logFilePath(), text);
    } catch (...) {
        return EIO;
    }
}

extern "C" KVLIB_EXPORT const char* GetFonPath(void)
{
    static std::string result;
    try {
        // Seeded from the clock on every call, as the screens expect a fresh draw.
        std::mt19937 gen(static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch()));
        // Two calls in the same millisecond get the same seed, and so the same picture.
        const int n = std::uniform_int_distribution<int>(0, 9)(gen);
        QString path = kv::installPath(QStringLiteral("\\_imgs\\fon\\AN2\\%1.bmp").arg(n));
        if (!QFileInfo::exists(path)) {
            path = kv::installPath(u"\\_imgs\\fon\\Empty.bmp");
            if (!QFileInfo::exists(path))
                path.clear();
        }
        result = QFile::encodeName(path).toStdString();
    } catch (...) {
        result.clear();
    }
    return result.c_str();
}
