#pragma once
// The receiver catalogue in memory: entry 0 "NONAME" (no receiver type, so
// nothing is ever sent) followed by the receivers of gps.ini in section order.
#include "common/IniFile.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kv::gps {

struct TGPS {
    int number = 0;     // section number in gps.ini; 0 for "NONAME"
    QString name;       // NAME, trimmed
    QStringList rates;  // the FREQ labels
    bool selected = false;
};

class GpsCatalogue {
public:
    // No receiver catalogue describes more; a larger COUNT is damage.
    static constexpr int kMaxReceivers = 1000;

    // Empties the list and reads it again. `current` is [GPS] CURRENT: the
    // entry selected when it is a receiver of the catalogue, else entry 0.
    void load(const IniDocument& gpsIni, int current);
    void clear() { aGPS.clear(); }

    const std::vector<TGPS>& entries() const { return aGPS; }
    int count() const { return int(aGPS.size()) - 1; } // receivers described (COUNT)

    // Index of the selected entry; 0 when none is selected.
    int selectedIndex() const;
    const TGPS& selected() const;

    // Selects the entry one place forward (direction > 0) or back from the
    // selected one over entries 0..count(), wrapping at both ends.
    const TGPS& step(int direction);

private:
    std::vector<TGPS> aGPS;
};

} // namespace kv::gps
