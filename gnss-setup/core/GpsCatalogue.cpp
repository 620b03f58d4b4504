#include "GpsCatalogue.h"

#include "common/ReceiverCatalogue.h"

#include <algorithm>

namespace kv::gps {

void GpsCatalogue::load(const IniDocument& gpsIni, int current)
{
    aGPS.clear();
    aGPS.push_back({0, QStringLiteral("NONAME"), {QStringLiteral("1")}, false});
    // Entries 1 to COUNT, each from its section; a section deleted by hand is
    // an entry with empty values, so the numbers stay those of the file.
    // Only a COUNT beyond any real catalogue (a damaged file) would make
    // entries without end: then the list stops at the last section present.
    int count = receiverCount(gpsIni);
    if (count > kMaxReceivers) {
        int present = 0;
        for (const QString& name : gpsIni.sectionNames()) {
            bool ok = false;
            const int k = name.toInt(&ok);
            if (ok && k > present && name == QString::number(k))
                present = k;
        }
        count = std::min(count, present);
    }
    for (int k = 1; k <= count; ++k) {
        const QString section = QString::number(k);
        aGPS.push_back({k, gpsIni.readString(section, u"NAME", QString()).trimmed(),
                        parseFreqList(gpsIni.value(section, u"FREQ")), false});
    }
    const bool known = count >= 1 && current >= 1 && current <= count;
    aGPS[known ? size_t(current) : 0].selected = true;
}

int GpsCatalogue::selectedIndex() const
{
    for (size_t i = 0; i < aGPS.size(); ++i)
        if (aGPS[i].selected)
            return int(i);
    return 0;
}

const TGPS& GpsCatalogue::selected() const
{
    static const TGPS none{0, QStringLiteral("NONAME"), {QStringLiteral("1")}, true};
    return aGPS.empty() ? none : aGPS[size_t(selectedIndex())];
}

const TGPS& GpsCatalogue::step(int direction)
{
    if (aGPS.empty())
        return selected();
    int last = 0;
    for (size_t i = 0; i < aGPS.size(); ++i) {
        if (aGPS[i].selected)
            last = int(i);
        aGPS[i].selected = false;
    }
    const int size = int(aGPS.size());
    const int to = direction > 0 ? (last + 1) % size : (last + size - 1) % size;
    aGPS[size_t(to)].selected = true;
    return aGPS[size_t(to)];
}

} // namespace kv::gps
