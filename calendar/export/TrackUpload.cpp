#include "TrackUpload.h"

#include "SyncStamp.h"

#include "common/InstallSettings.h"
#include "common/Platform.h"
#include "common/ServerUrl.h"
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

bool TrackUpload::failed(const QString& script, const HttpResult& result, int i, int c)
{
    // Nothing is being sent any more: the panel says so, in red, with the
    // entry that failed, before the box names the server's address.
    panel_.setText(QStringLiteral("ОШИБКА ПЕРЕДАЧИ ФАЙЛА %1 ИЗ %2!").arg(i).arg(c));
    panel_.setPosition(panel_.maximum());
    panel_.setColour(GaugePanel::Colour::Red);
    panel_.processEvents();
    platform().reportError(QStringLiteral("%1: %2").arg(serverUrlForDisplay(script), result.error));
    return false;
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
    client_.setCaFile(settings.caFile);
    const QString fileScript = serverScriptUrl(server, QString::fromLatin1(wire::kAddFilePath));
    const int c = int(files.size());
    for (int i = 1; i <= c; ++i) {
        const TFiles& e = files[std::size_t(i - 1)];
        panel_.setText(QStringLiteral("Передача файла %1 из %2...").arg(i).arg(c));
        if (!QFileInfo::exists(e.path))
            continue;
        if (cancelled_)
            return false;
        const HttpResult file = client_.postFile(fileScript.toUtf8(), wire::kFilePart, e.path);
        if (!file.ok)
            return cancelled_ ? false : failed(fileScript, file, i, c);
        const HttpResult record = client_.get(serverScriptUrl(server, QString::fromUtf8(workQuery(e))).toUtf8());
        if (!record.ok)
            return cancelled_ ? false : failed(serverScriptUrl(server, QString::fromLatin1(wire::kAddWorkPath)), record, i, c);
    }

    try {
        stampSync(n);
    } catch (const std::exception& ex) {
        platform().reportError(QString::fromUtf8(ex.what()));
        return false;
    }
    if (reloadList_)
        reloadList_();
    panel_.hide();
    return true;
}

} // namespace kv::calendar
