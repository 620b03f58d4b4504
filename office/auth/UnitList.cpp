/*
 * Reads the file of accepted units into a set of pairs and answers whether a unit, or an uploaded
 * file name, belongs to one of them. A default-constructed list is unrestricted and accepts
 * everything. load marks the list restricted even when the file holds no units.
 */
#include "office/auth/UnitList.h"

#include "common/wire/UploadWire.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

namespace kv::office {

UnitList UnitList::load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the unit list " + path.toStdString());
    UnitList list;
    // Set before any line is read, so a file of only comments and blanks accepts no unit.
    list.restricted_ = true;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also drops a trailing carriage return from CRLF files.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // "KV\t0042" gives ["KV", "0042"]; "KV 0042 x" throws, naming line i + 1.
        const QStringList parts = line.split(blanks);
        if (parts.size() != 2)
            throw std::runtime_error(path.toStdString() + ":" + std::to_string(i + 1) + ": expected two identification strings");
        // A unit listed twice is kept once.
        list.units_.insert({parts[0], parts[1]});
    }
    return list;
}

bool UnitList::accepts(const QString& val, const QString& num) const
{
    return !restricted_ || units_.count({val, num}) > 0;
}

bool UnitList::acceptsFileName(const QString& fileName) const
{
    if (!restricted_)
        return true;
    // Walks every accepted unit per call, matching the file name's start against the upload name
    // prefix made for it.
    for (const auto& [val, num] : units_)
        if (fileName.startsWith(wire::uploadNamePrefix(val, num)))
            return true;
    return false;
}

} // namespace kv::office
