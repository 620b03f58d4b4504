#pragma once
// What an info tile says: its caption and its value text, by entry.
#include "work/core/ViewTable.h"

#include <QString>

namespace kv::work {

struct TileText {
    QString caption;
    QString value;
};

// The texts of entry i of aView; timeShift in hours (local time = the
// receiver's UTC + timeShift). While the receiver is lost, what only it
// tells (speed, fix quality, rate, HDOP, date and time) is left blank
// rather than shown as if it were still true.
TileText tileText(const ViewTable& aView, int i, int timeShift, bool receiverLost = false);

// The local date dd.mm.yy of the receiver's DATE (ddmmyy) and TIME (hhmmss)
// texts, and the local time hh:mm:ss. Empty when the texts are shorter than
// six characters, not digits, or no valid date and time.
QString localDateText(const QString& date, const QString& time, int timeShift);
QString localTimeText(const QString& date, const QString& time, int timeShift);

} // namespace kv::work
