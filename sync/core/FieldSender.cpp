/*
 * Sends one field at a time through the calendar's KML export and track upload. send makes the
 * field current in the registry, exports it, uploads the files the export lists, and turns the
 * result into a SendResult. Error reports raised during a send are collected by an ErrorCapture
 * rather than shown. The registry's current field is read at construction, and the destructor
 * writes it back only when it differs.
 */
#include "FieldSender.h"

#include "ErrorCapture.h"

#include "calendar/core/CalendarPaths.h"
#include "calendar/core/DiskErrors.h"
#include "calendar/core/PolygonArea.h"
#include "calendar/export/DurableFile.h"
#include "calendar/export/ExportFailure.h"
#include "calendar/export/SyncStamp.h"

#include "common/IniFile.h"

#include <QFileInfo>

namespace kv::sync {

// The export gets the calendar's PolygonArea as its area callback for a field number; the upload
// gets a callback that does nothing.
FieldSender::FieldSender(calendar::GaugePanel& gauge)
    : export_(gauge, [](int k) { return calendar::PolygonArea(k); })
    , upload_(gauge, [] {})
    , savedCurrent_(calendar::currentFieldText())
{
    // What an export killed before its renames left behind goes now.
    calendar::removeStaleExportFiles();
}

FieldSender::~FieldSender()
{
    try {
        restoreCurrent();
    } catch (...) {
        // A registry that refuses the write keeps the last sent field
        // current; nothing better can be done on the way out.
    }
}

void FieldSender::restoreCurrent()
{
    const IniFile registry(calendar::registryPath());
    // An unchanged value is not rewritten. An empty saved value means the key was missing, so it
    // is deleted rather than written empty.
    if (registry.readString(u"Fields", u"Current", QString()) == savedCurrent_)
        return;
    if (savedCurrent_.isEmpty())
        registry.update([](IniDocument& doc) { doc.deleteKey(u"Fields", u"Current"); });
    else
        registry.writeString(u"Fields", u"Current", savedCurrent_);
}

SendResult FieldSender::send(int number)
{
    ErrorCapture reports;
    SendResult result;
    try {
        IniFile(calendar::registryPath()).writeInteger(u"Fields", u"Current", number);
        if (!export_.ExportKml()) {
            // A failed export with no captured report counts as a field without a track; with a
            // report it counts as failed.
            result.outcome = reports.errors.isEmpty() ? SendResult::NoTrack : SendResult::Failed;
        } else {
            result.outcome = upload_.bHTTPClick(export_.files()) ? SendResult::Sent
                : upload_.cancelled()                            ? SendResult::Stopped
                                                                 : SendResult::Failed;
        }
    } catch (const std::exception& e) {
        calendar::reportFailure(QStringLiteral("Поле %1 не отправлено").arg(number), calendar::errorText(e));
        result.outcome = SendResult::Failed;
    }
    if (result.outcome == SendResult::Failed)
        result.message = reports.errors.isEmpty() ? QStringLiteral("ошибка отправки") : reports.errors.join(QStringLiteral("; "));
    return result;
}

} // namespace kv::sync
