#pragma once
// The office's web page, served by kvOffice itself with no internet needed:
// the login, the pages (units, a unit's fields, a field on the map, the live
// view), their scripts and styles built into the program, and Leaflet from
// the system's package. Every page and every /api/ path needs a session;
// the units' three paths and the login do not.
#include "office/http/OfficeServer.h"

namespace kv::office {

void addWebRoutes(OfficeServer& server);

// The paths anyone may reach without a session.
bool isOpenPath(const std::string& path);

} // namespace kv::office
