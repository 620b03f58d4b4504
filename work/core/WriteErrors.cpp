/*
 * Reports refused disk writes to the status bar and groups consecutive failures into spells. Only
 * the first failure of a spell is logged, and the next success logs the lost fixes and the
 * duration.
 */
#include "WriteErrors.h"

#include "WorkUi.h"

#include "common/NumberForm.h"
#include "common/Platform.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace kv::work {

QString WriteErrors::statusFor(int error)
{
    // Errors outside the cases below keep only this base text.
    QString text = QStringLiteral("ОШИБКА ЗАПИСИ НА ДИСК");
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        text += QStringLiteral(": НЕТ МЕСТА");
        break;
    case EROFS:
    case EACCES:
    case EPERM:
        text += QStringLiteral(": ЗАПИСЬ ЗАПРЕЩЕНА");
        break;
    case EFBIG:
        text += QStringLiteral(": ФАЙЛ СЛИШКОМ ВЕЛИК");
        break;
    default:
        break;
    }
    return text;
}

void WriteErrors::failed(const QString& path, int error)
{
    ++failures_;
    status_ = statusFor(error);
    ui_.ShowStatus(status_);
    // The status bar and counter change on every failure, but the log line and the timer only
    // start a spell.
    if (failing_)
        return;
    failing_ = true;
    lostFixes_ = 0;
    spellStart_ = platform().tickCount();
    // Error 0 produces no parenthesised reason.
    const QString reason = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
    ui_.LogLine(QStringLiteral("Ошибка записи на диск: ") + path
                + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
}

void WriteErrors::succeeded()
{
    // A success with no spell in progress logs nothing.
    if (!failing_)
        return;
    failing_ = false;
    const qint64 ms = platform().tickCount() - spellStart_;
    ui_.LogLine(QStringLiteral("Запись на диск восстановлена; потеряно точек трека: %1 за %2 с")
                    .arg(lostFixes_)
                    .arg(formatGeneral(std::trunc(double(ms) / 100) / 10)));
    lostFixes_ = 0;
}

} // namespace kv::work
