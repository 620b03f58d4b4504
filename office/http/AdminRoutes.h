#pragma once
// Who uses the office, on the page:
//   GET    /api/me                  the user of the session: name, role, what
//                                    the page may offer, whether units
//                                    without a key are taken
//   GET    /api/sessions            the live sessions (an admin: all; others:
//                                    their own)
//   DELETE /api/sessions/<id>       ends one of them
// and for an admin only:
//   GET    /api/users               the users, their roles and units
//   POST   /api/users               {name, password, role, units} adds one
//   POST   /api/users/<id>          {role, units, password}: any of them
//                                    changed (a new password ends the user's
//                                    sessions)
//   DELETE /api/users/<id>          removes one (never the last admin)
//   POST   /api/units/enrol         {val, num}: gives the unit a new key,
//                                    answered once and kept only as a hash
// units: "all" or a list of unit ids. Bodies are JSON; every change needs
// this server's Origin (a gate of WebRoutes).
#include "office/http/OfficeServer.h"

namespace kv::office {

void addAdminRoutes(OfficeServer& server);

} // namespace kv::office
