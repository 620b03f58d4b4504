#pragma once
// The office's JSON API, for the web page and for scripts:
//   GET /api/units                   every unit with its last report and upload
//   GET /api/units/<id>/fields       the fields of a unit with their areas
//   GET /api/fields/<id>             a field as GeoJSON: strips, boundaries, track
//       ?tolerance=M|auto            thinned for drawing to M metres (auto: to
//                                    the field's extent); the answer says how
//   GET /api/positions?since=TIME    the latest report of every unit (since
//                                    TIME: ISO 8601 UTC or ms since 1970)
// Times are ISO 8601 UTC; areas are given in m² and ha.
#include "office/http/OfficeServer.h"

namespace kv::office {

void addApiRoutes(OfficeServer& server);

} // namespace kv::office
