#pragma once
// The schema of the office's database as a list of steps: step v brings
// version v to v + 1. A released step is never edited; changes are new steps
// (the databases each released version made are kept in tests/data/office
// and upgraded by the tests).
#include "office/store/Database.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kv::office {

const std::vector<QStringList>& schemaSteps();
inline int schemaVersion() { return int(schemaSteps().size()); }

// Fills in the words the two databases spell differently: {ID} (an
// automatic primary key), {BLOB}, {REAL}.
QString dialectSql(QString sql, Dialect dialect);

} // namespace kv::office
