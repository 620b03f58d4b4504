/*
 * Reads the kernel's mount table as text, picks the entry whose mount point is the deepest folder
 * above a path, and judges from that entry's type and options whether a rename over another file
 * writes the renamed file's data first. mountHolding does the parsing and choosing.
 * renameWritesDataFirstFor reads /proc/self/mounts, makes the path's folder canonical and passes
 * both through mountHolding.
 */
#include "MountInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv {
namespace {

// "\040" and the like back to their bytes.
QByteArray unescape(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // Only a backslash followed by three octal digits is decoded, and the first digit must be
        // 0 to 3 so the value fits a byte; any other backslash is kept as it is. Example: \040
        // gives 0*64+4*8+0 = 32, a blank.
        if (c == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0'
            && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += c;
        }
    }
    return out;
}

bool holds(QByteArrayView point, QByteArrayView path)
{
    // The root holds every absolute path. For any other mount point, the character after it must
    // be '/', so /mnt/a does not hold /mnt/ab.
    if (point == "/")
        return path.startsWith('/');
    return path.startsWith(point) && (path.size() == point.size() || path[point.size()] == '/');
}

bool hasOption(QByteArrayView options, QByteArrayView option)
{
    for (const QByteArrayView o : QByteArray(options.data(), options.size()).split(','))
        if (o == option)
            return true;
    return false;
}

} // namespace

std::optional<MountEntry> mountHolding(QByteArrayView path, QByteArrayView mounts)
{
    std::optional<MountEntry> best;
    for (const QByteArrayView line : QByteArray(mounts.data(), mounts.size()).split('\n')) {
        const QList<QByteArray> f = QByteArray(line.data(), line.size()).split(' ');
        if (f.size() < 4)
            continue;
        MountEntry e{unescape(f[1]), f[2], f[3]};
        if (holds(e.point, path) && (!best || e.point.size() >= best->point.size()))
            best = std::move(e);
    }
    return best;
}

bool renameWritesDataFirst(const MountEntry& mount)
{
    if (mount.type == "tmpfs" || mount.type == "ramfs")
        return true;
    return mount.type == "ext4" && !hasOption(mount.options, "noauto_da_alloc");
}

bool renameWritesDataFirstFor(const QString& path)
{
    // /proc files report no size: read them to their end.
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mounts = table.readAll();
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    const std::optional<MountEntry> m = mountHolding(QFile::encodeName(folder), mounts);
    return m && renameWritesDataFirst(*m);
}

} // namespace kv
