#include "WorkLog.h"

#include "common/Cp1251.h"
#include "common/LogLine.h"

namespace kv::work {

bool WriteWorkLog(const QString& text)
{
    return appendLogLine(logFilePath(), toCp1251(text)) == 0;
}

} // namespace kv::work
