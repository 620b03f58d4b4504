#pragma once
// The work of fields as ISO 11783-10 TaskData for farm management software
// (a zip of the folder TASKDATA): each field a partfield with its measured
// boundaries (the largest as the partfield's boundary), a task on it whose
// binary time log holds every point of the track with its time, position
// and fix, the work state (DDI 141) and the working width (DDI 67, mm), and
// each unit a device with the boom those values belong to. Times are the
// farm's local time, as task controllers write them.
#include "office/exports/FieldExport.h"

namespace kv::office {

QByteArray isoxmlExport(const std::vector<ExportField>& fields, const QTimeZone& zone);

} // namespace kv::office
