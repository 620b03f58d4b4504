#include "OfficeRoutes.h"

#include "ApiRoutes.h"
#include "UnitRoutes.h"

namespace kv::office {

void addOfficeRoutes(OfficeServer& server)
{
    addUnitRoutes(server);
    addApiRoutes(server);
}

} // namespace kv::office
