#pragma once
// What a manager takes away, and the names a manager gives:
//   GET  /api/report?from=YYYY-MM-DD&to=YYYY-MM-DD[&unit=ID]       the work of the period
//   GET  /api/report.csv?...                                        the same for a spreadsheet
//   GET  /api/fields/<id>/export?format=kml|geojson|shp|isoxml      a field's coverage
//   GET  /api/export?from=...&to=...&format=...[&unit=ID]           every field of the period, one file
//   POST /api/units/<id>/name, /api/fields/<id>/name  (form: name)  the manager's name; empty takes it away
// Days are the farm's (the office's time zone).
#include "office/http/OfficeServer.h"

namespace kv::office {

void addReportRoutes(OfficeServer& server);

} // namespace kv::office
