#pragma once
// The office's JSON API, for the web page and for scripts:
//   GET /api/units                   every unit with its last report and upload
//   GET /api/units/<id>/fields       the fields of a unit with their areas
//   GET /api/fields/<id>             a field as GeoJSON: strips, boundaries, track
//       ?tolerance=M|auto            thinned for drawing to M metres (auto: to
//                                    the field's extent); the answer says how
//   GET /api/positions?since=TIME    the latest report of every unit (since
//                                    TIME: ISO 8601 UTC or ms since 1970)
//   GET /api/live                    every unit's latest report with its age,
//                                    state and field; the fields worked today
//   GET /api/units/<id>/route?date=YYYY-MM-DD[&tolerance=M|auto]
//                                    the unit's reports of a day (the server's
//                                    time zone) as GeoJSON lines
// Times are ISO 8601 UTC; areas are given in m² and ha.
#include "office/http/OfficeServer.h"

namespace kv::office {

void addApiRoutes(OfficeServer& server);

} // namespace kv::office
