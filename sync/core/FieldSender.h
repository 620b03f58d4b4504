#pragma once
// Sends one field exactly as the calendar does when the operator exports
// it: the field becomes the registry's current field, the calendar's KML
// export writes its documents and _mail copies and builds the upload list,
// the calendar's upload sends them and stamps the field's Sync. The field
// that was current before is current again when the sender goes.
#include "calendar/export/GaugePanel.h"
#include "calendar/export/KmlExport.h"
#include "calendar/export/TrackUpload.h"

#include <QString>

namespace kv::sync {

struct SendResult {
    enum Outcome { Sent, Failed, NoTrack, Stopped };
    Outcome outcome = Failed;
    QString message; // the error report of a failed field
};

class FieldSender {
public:
    explicit FieldSender(calendar::GaugePanel& gauge);
    ~FieldSender();
    FieldSender(const FieldSender&) = delete;
    FieldSender& operator=(const FieldSender&) = delete;

    SendResult send(int number);
    // The exit key while a field's request waits: the request ends at once
    // and the field stays unsent (Stopped).
    void cancel() { upload_.cancel(); }

private:
    void restoreCurrent();

    calendar::KmlExport export_;
    calendar::TrackUpload upload_;
    QString savedCurrent_; // [Fields] Current as it was, empty when missing
};

} // namespace kv::sync
