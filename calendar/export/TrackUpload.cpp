#include "TrackUpload.h"

#include "ExportFailure.h"
#include "SyncStamp.h"

#include "calendar/core/DiskErrors.h"

#include "common/InstallSettings.h"
#include "common/Platform.h"
#include "common/ServerUrl.h"
#include "common/wire/UnitKey.h"
#include "common/wire/UploadWire.h"

#include <QFileInfo>

namespace kv::calendar {

QByteArray workQuery(const TFiles& e)
{
    return wire::writeWorkQuery({e.file, QString::number(e.type), e.fileType, e.name, e.val, e.num, e.date_begin,
                                 e.date_end, e.area});
}

TrackUpload::TrackUpload(GaugePanel& panel, std::function<void()> reloadList)
    : panel_(panel)
    , reloadList_(std::move(reloadList))
{
    // The panel stays painted while a request waits.
    client_.setIdle([this] { panel_.processEvents(); });
}

bool TrackUpload::failed(const QString& file, const QString& reason, int i, int c)
{
    // Nothing is being sent any more: the panel says so, in red, with the
    // entry that failed, before the box names the file and why.
    panel_.setText(QStringLiteral("ОШИБКА ПЕРЕДАЧИ ФАЙЛА %1 ИЗ %2!").arg(i).arg(c));
    panel_.setPosition(panel_.maximum());
    panel_.setColour(GaugePanel::Colour::Red);
    panel_.processEvents();
    reportFailure(QStringLiteral("Трек не отправлен"), QStringLiteral("Файл %1 не отправлен: %2").arg(file, reason));
    return false;
}

bool TrackUpload::failed(const QString& file, const QString& script, const HttpResult& result, int i, int c)
{
    return failed(file, QStringLiteral("%1: %2").arg(serverUrlForDisplay(script), result.error), i, c);
}

bool TrackUpload::bHTTPClick(const UploadList& files)
{
    if (busy_)
        return false;
    struct Busy {
        bool& b;
        explicit Busy(bool& flag) : b(flag) { b = true; }
        ~Busy() { b = false; }
    } busy(busy_);
    cancelled_ = false;

    panel_.show();
    panel_.processEvents();
    panel_.setPosition(0);
    panel_.setText(QStringLiteral("Отправляем трек..."));

    const QString n = currentFieldText();
    if (n.isEmpty())
        return false;
    if (files.empty()) {
        panel_.hide();
        return false;
    }

    const ServerSettings settings = readServerSettings();
    const QString server = settings.url;
    client_.setAuthorization(wire::unitAuthorization(settings.key.toLatin1()));
    client_.setCaFile(settings.caFile);
    const QString fileScript = serverScriptUrl(server, QString::fromLatin1(wire::kAddFilePath));
    const int c = int(files.size());
    for (int i = 1; i <= c; ++i) {
        const TFiles& e = files[std::size_t(i - 1)];
        panel_.setText(QStringLiteral("Передача файла %1 из %2...").arg(i).arg(c));
        // Every file of the export goes, or the field is not marked: one
        // that is gone since the export fails the upload.
        if (!QFileInfo(e.path).isFile())
            return failed(e.file, QStringLiteral("файла %1 нет").arg(e.path), i, c);
        if (cancelled_)
            return false;
        const HttpResult file = client_.postFile(fileScript.toUtf8(), wire::kFilePart, e.path);
        if (!file.ok)
            return cancelled_ ? false : failed(e.file, fileScript, file, i, c);
        const HttpResult record = client_.get(serverScriptUrl(server, QString::fromUtf8(workQuery(e))).toUtf8());
        if (!record.ok)
            return cancelled_ ? false : failed(e.file, serverScriptUrl(server, QString::fromLatin1(wire::kAddWorkPath)), record, i, c);
    }

    try {
        stampSync(n, files.trackMark);
    } catch (const std::exception& ex) {
        reportFailure(QStringLiteral("Трек не отправлен"), errorText(ex));
        return false;
    }
    if (reloadList_)
        reloadList_();
    panel_.hide();
    return true;
}

} // namespace kv::calendar
