/*
 * Turns registry text into values that keep paths inside the installation: the current field as a
 * non-negative integer, and setting text as one sanitized file-name component.
 */
#include "FieldFiles.h"

#include "NumberForm.h"

namespace kv {

std::optional<int> currentFieldNumber(const IniDocument& registry)
{
    const auto v = registry.value(u"Fields", u"Current");
    if (!v || v->trimmed().isEmpty())
        return std::nullopt;
    const auto n = parseInteger(*v);
    // "abc" and "-3" both give 0; only a missing or blank value gives nullopt.
    return n && *n >= 0 ? *n : 0;
}

QString fileNamePart(const QString& text)
{
    static const QString kUnsafe = QStringLiteral("/\\:*?\"<>|");
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || kUnsafe.contains(c))
            c = QLatin1Char('_');
    // ".." becomes "__", so a name never points at the folder itself or its parent.
    if (!out.isEmpty() && out.count(QLatin1Char('.')) == out.size())
        out.fill(QLatin1Char('_'));
    return out;
}

} // namespace kv
