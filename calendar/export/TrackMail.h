#pragma once
// The e-mail of the exported files: one message with every file of the
// upload list attached, through the configured SMTP server. Any failure (a
// file of the list gone included) shows "ОШИБКА ОТПРАВКИ ТРЕКА!" on a red
// bar for 3 seconds, writes the reason to the log (a file that is gone also
// to the error box) and stamps nothing; success stamps the field as sent.
// The panel stays on screen.
#include "GaugePanel.h"
#include "TFiles.h"

#include <functional>

namespace kv::calendar {

class TrackMail {
public:
    // reloadList: rebuild the field list and select the current field's row.
    TrackMail(GaugePanel& panel, std::function<void()> reloadList);

    // bSync. True when the message went out and the field was stamped.
    bool bSyncClick(const UploadList& files);
    // The exit key while the message waits for the server: end the wait
    // (no red bar pause, nothing stamped).
    void cancel() { cancelled_ = true; }

    static constexpr int kErrorShownMs = 3000; // the red bar stays this long

private:
    GaugePanel& panel_;
    std::function<void()> reloadList_;
    bool busy_ = false;
    bool cancelled_ = false;
};

} // namespace kv::calendar
