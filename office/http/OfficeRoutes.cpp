#include "office/http/OfficeRoutes.h"

#include "office/http/ApiRoutes.h"
#include "office/http/ReportRoutes.h"
#include "office/http/UnitRoutes.h"
#include "office/http/WebRoutes.h"

namespace kv::office {

void addOfficeRoutes(OfficeServer& server)
{
    addUnitRoutes(server);
    // The session check goes in before any API route can answer.
    addWebRoutes(server);
    addApiRoutes(server);
    addReportRoutes(server);
}

} // namespace kv::office
