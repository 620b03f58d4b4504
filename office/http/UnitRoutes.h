#pragma once
// The three paths the units send to, exactly as kvCalendar's upload and
// kvGPS's position report use them (common/wire):
//   POST /trek_addFile.php   multipart, the file in a part named "myfile"
//   GET  /trek_addWork.php   the record of that file: file, type, fileType,
//                            name, val, num, date_begin, date_end, area
//   POST /trek_addRtk.php    multipart, the nine text parts of a report
// Each answers 200 "OK" when everything is stored, and a 4xx with the reason
// when the request is refused; then nothing of it is stored. A route only
// reads the request (office/protocol), stores it (office/store) and answers.
#include "office/http/OfficeServer.h"

namespace kv::office {

void addUnitRoutes(OfficeServer& server);

} // namespace kv::office
