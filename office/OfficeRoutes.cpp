#include "OfficeRoutes.h"

#include "ApiRoutes.h"
#include "UnitRoutes.h"
#include "WebRoutes.h"

namespace kv::office {

void addOfficeRoutes(OfficeServer& server)
{
    addUnitRoutes(server);
    // The session check goes in before any API route can answer.
    addWebRoutes(server);
    addApiRoutes(server);
}

} // namespace kv::office
