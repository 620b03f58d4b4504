#pragma once
// Every route and check of kvOffice, added in one place: the units' paths,
// the login and the session check in front of the pages and the API, the
// pages, the API.
#include "office/http/OfficeServer.h"

namespace kv::office {

void addOfficeRoutes(OfficeServer& server);

} // namespace kv::office
