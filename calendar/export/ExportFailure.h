#pragma once
// An export, an upload or an e-mail that stopped: the operator sees the
// whole reason in the platform's error box and the log keeps it in one
// line, so a field that was not sent is never a mystery afterwards.
#include <QString>

namespace kv::calendar {

// outcome: what did not happen ("Экспорт не выполнен", "Трек не
// отправлен"), the start of the log line; text: the reason, whole (the file
// and why), as the box shows it.
void reportFailure(const QString& outcome, const QString& text);

} // namespace kv::calendar
