#pragma once
// The calendar's words for what the disk refused: its screens are Russian,
// and so are its error boxes, with the file and the reason.
#include "common/Platform.h"

#include <QString>

#include <exception>

namespace kv::calendar {

// Why a file operation failed (an errno), for the operator: "на диске нет
// места" rather than "No space left on device".
QString diskReason(int errnum);

// "Не удалось записать файл <path>: <reason>".
QString cannotWriteText(const QString& path, int errnum);

// What an error box of the calendar says for an exception: a refused
// registry or settings write in the calendar's words, anything else as its
// message tells it.
QString errorText(const std::exception& e);

// Runs an operation of a screen; an error it raises is shown in the
// platform's error box in the calendar's words, and the screen goes on.
template <typename Operation>
void runReported(Operation&& operation)
{
    try {
        operation();
    } catch (const std::exception& e) {
        platform().reportError(errorText(e));
    }
}

} // namespace kv::calendar
