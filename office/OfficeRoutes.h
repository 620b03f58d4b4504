#pragma once
// Every route and check of kvOffice, added in one place: the units' paths,
// the API, and the check in front of the API (open to anyone for now; a
// session check replaces it there).
#include "OfficeServer.h"

namespace kv::office {

void addOfficeRoutes(OfficeServer& server);

} // namespace kv::office
