#pragma once
// The upload of the exported files to the server: for every entry of the
// upload list, the file as a multipart POST to /trek_addFile.php, then its
// record as a GET of /trek_addWork.php with the field's metadata. Strictly
// one request after another; the first failure (a file of the list gone, a
// request refused) ends the upload with an error report and a log line,
// sends nothing more and stamps nothing.
#include "GaugePanel.h"
#include "TFiles.h"

#include "common/HttpClient.h"

#include <QByteArray>
#include <functional>

namespace kv::calendar {

// The request target of the entry's record, in the units' wire format
// (common/wire/UploadWire.h).
QByteArray workQuery(const TFiles& entry);

class TrackUpload {
public:
    // reloadList: rebuild the field list and select the current field's row.
    TrackUpload(GaugePanel& panel, std::function<void()> reloadList);

    // bHTTP. True when every entry went through and the field was stamped.
    bool bHTTPClick(const UploadList& files);
    // The exit key while a request waits: end it; no error box, nothing stamped.
    void cancel()
    {
        cancelled_ = true;
        client_.cancel();
    }
    // The last bHTTPClick ended by cancel().
    bool cancelled() const { return cancelled_; }

private:
    // Entry i of c (its file in _mail) could not be sent: the panel, the
    // error box and the log say which and why; false.
    bool failed(const QString& file, const QString& reason, int i, int c);
    bool failed(const QString& file, const QString& script, const HttpResult& result, int i, int c);

    GaugePanel& panel_;
    std::function<void()> reloadList_;
    HttpClient client_; // keeps the server's cookies for the life of the screen
    bool busy_ = false;
    bool cancelled_ = false;
};

} // namespace kv::calendar
