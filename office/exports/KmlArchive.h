#pragma once
// The KML documents the units uploaded (the strips and each measurement),
// byte for byte as they came, in one zip: a field's at the top, or each
// field's in a folder of its own when there are several.
#include "office/exports/FieldExport.h"

namespace kv::office {

QByteArray kmlArchive(const std::vector<ExportField>& fields);

} // namespace kv::office
