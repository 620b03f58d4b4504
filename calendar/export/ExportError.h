#pragma once
// A failure that stops an export: an unreadable number in the track, a file
// that cannot be opened or written, a track without extent. The message is
// what the error report shows.
#include <QString>

#include <stdexcept>

namespace kv::calendar {

class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

} // namespace kv::calendar
