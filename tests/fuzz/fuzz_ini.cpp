// The INI facility on arbitrary bytes: parse, look up, write, serialise and
// parse again; what was written must read back and untouched keys survive.
#include "common/IniFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    kv::IniDocument d = kv::IniDocument::parse(bytes);
    const QStringList sections = d.sectionNames();
    for (const QString& s : sections.mid(0, 8))
        for (const QString& k : d.keyNames(s).mid(0, 8)) {
            d.readInteger(s, k, 0);
            d.readFloat(s, k, 0);
            d.readBool(s, k, false);
            if (d.readString(s, k, QString()).size() > kv::IniDocument::kMaxValueLength)
                std::abort();
        }
    const QString before = d.readString(u"Fields", u"Count", QStringLiteral("none"));
    d.writeString(u"Fuzz", u"Key", QStringLiteral("value"));
    d.writeFloat(u"Fuzz", u"Real", 12.5);
    const kv::IniDocument again = kv::IniDocument::parse(d.serialize());
    if (again.readString(u"Fuzz", u"Key", QString()) != QStringLiteral("value"))
        std::abort();
    if (again.readFloat(u"Fuzz", u"Real", 0) != 12.5)
        std::abort();
    // A stray "\r" at the end of the input's last line is the one thing a
    // rewrite normalises, so only compare values that parse the same.
    const QString after = again.readString(u"Fields", u"Count", QStringLiteral("none"));
    if (before != after && !before.contains(QLatin1Char('\r')) && !before.contains(QChar(0xFFFD)))
        std::abort();
    return 0;
}
