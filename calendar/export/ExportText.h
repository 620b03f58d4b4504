#pragma once
// The small text rules of the KML export: coordinates with ".", NMEA
// degrees-and-minutes to degrees, and the Latin file-name form of a field name.
#include <QString>

#include <string_view>

namespace kv::calendar {

// Every "." and "," becomes "." (KML wants the dot whatever the number form).
QString DotDecimal(const QString& text);

// ddmm.mmmm (or dddmm.mmmm) to decimal degrees: 5530.5 gives 55.508333...
double NmeaToDegrees(double v);

// The field name as it goes into file names: folded to capitals the way the
// single-byte Cyrillic code page folds them, then each letter replaced by
// its Latin text; digits stay, blanks and "_" give "_", anything else is
// dropped. "ПОЛЕ 2" gives "POLE_2".
QString Translit(const QString& text);

// Every blank replaced by "_".
QString SpacesToUnderscores(const QString& text);

} // namespace kv::calendar
