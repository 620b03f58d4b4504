#pragma once
// The lines of the track information screen for the current field: its
// name, size, last processing, distance, worked area, measured areas and
// last export, read from the registry in one go.
#include "PolygonArea.h"

#include <QString>
#include <functional>
#include <vector>

namespace kv::calendar {

struct FieldInfo {
    QString name;     // lName
    QString size;     // Label1
    QString lastWork; // Label2
    QString distance; // Label3
    QString worked;   // Label4
    QString measured; // Label5
    QString sync;     // lSync
};

// The area of measurement k in m²; may throw PolygonAreaError.
using AreaFunction = std::function<double(int k)>;

// "---" without measurements, else "t ГА / t ГА ..." in hectares cut to one
// decimal. A measurement whose area cannot be computed shows "?" and its
// error goes to onError (the first one only, so one bad track is told once).
QString measuredAreas(int squares, const AreaFunction& area, const std::function<void(const QString&)>& onError);

// Reads [Fields] Current and its section; area computes PolygonArea.
FieldInfo readFieldInfo(const AreaFunction& area, const std::function<void(const QString&)>& onError);

} // namespace kv::calendar
