/*
 * Turns errno values and exceptions into messages for the operator. diskReason maps common
 * file-system errnos to fixed phrases, and cannotWriteText puts the file path in front of that
 * phrase. errorText uses both for an IniWriteError and falls back to what() for any other
 * exception.
 */
#include "DiskErrors.h"

#include "common/IniFile.h"

#include <cerrno>
#include <cstring>

namespace kv::calendar {

QString diskReason(int errnum)
{
    switch (errnum) {
    case ENOSPC: return QStringLiteral("на диске нет места");
    case EDQUOT: return QStringLiteral("исчерпана квота диска");
    case EFBIG: return QStringLiteral("файл больше допустимого размера");
    // EACCES and EPERM share one phrase, as do EMFILE and ENFILE.
    case EACCES:
    case EPERM: return QStringLiteral("нет прав на запись");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case EIO: return QStringLiteral("ошибка ввода-вывода диска");
    case ENOENT: return QStringLiteral("папки или файла нет");
    case EISDIR: return QStringLiteral("на месте файла стоит папка");
    case EMFILE:
    case ENFILE: return QStringLiteral("открыто слишком много файлов");
    // 0 is the case where no error code was recorded.
    case 0: return QStringLiteral("причина неизвестна");
    default: break;
    }
    // Any other code shows its number together with the system's own text from strerror.
    return QStringLiteral("ошибка %1 (%2)").arg(errnum).arg(QString::fromLocal8Bit(std::strerror(errnum)));
}

QString cannotWriteText(const QString& path, int errnum)
{
    return QStringLiteral("Не удалось записать файл %1: %2").arg(path, diskReason(errnum));
}

QString errorText(const std::exception& e)
{
    // The dynamic_cast matches IniWriteError and its subclasses; every other exception's what() is
    // decoded as UTF-8.
    if (const auto* refused = dynamic_cast<const IniWriteError*>(&e))
        return cannotWriteText(refused->path(), refused->error());
    return QString::fromUtf8(e.what());
}

} // namespace kv::calendar
