#include "WriteErrors.h"

#include "WorkUi.h"

#include <cerrno>
#include <cstring>

namespace kv::work {

QString WriteErrors::statusFor(int error)
{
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
    if (failing_)
        return;
    failing_ = true;
    const QString reason = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
    ui_.LogLine(QStringLiteral("Ошибка записи на диск: ") + path
                + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
}

void WriteErrors::succeeded()
{
    if (!failing_)
        return;
    failing_ = false;
    ui_.LogLine(QStringLiteral("Запись на диск восстановлена"));
}

} // namespace kv::work
