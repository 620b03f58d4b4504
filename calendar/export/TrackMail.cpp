#include "TrackMail.h"

#include "ExportFailure.h"
#include "MailMessage.h"
#include "SmtpClient.h"
#include "SyncStamp.h"

#include "calendar/core/CalendarLog.h"
#include "calendar/core/DiskErrors.h"

#include "common/InstallSettings.h"
#include "common/Platform.h"

#include <QFileInfo>

#include <stdexcept>

namespace kv::calendar {

TrackMail::TrackMail(GaugePanel& panel, std::function<void()> reloadList)
    : panel_(panel)
    , reloadList_(std::move(reloadList))
{
}

bool TrackMail::bSyncClick(const UploadList& files)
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
    const SmtpSettings smtp = readSmtpSettings();
    if (n.isEmpty())
        return false;

    bool fileGone = false;
    try {
        panel_.setText(QStringLiteral("Подключение к SMTP..."));
        MailMessage message(smtp.from, smtp.to, platform().now());
        const int c = int(files.size());
        for (int i = 1; i <= c; ++i) {
            const TFiles& e = files[std::size_t(i - 1)];
            panel_.setText(QStringLiteral("Передача файла %1 из %2...").arg(i).arg(c));
            // Every file of the export goes, or the field is not marked.
            if (!QFileInfo(e.path).isFile()) {
                fileGone = true;
                throw std::runtime_error(QStringLiteral("Файл %1 не отправлен: файла %2 нет").arg(e.file, e.path).toStdString());
            }
            message.attach(e.path, e.file);
        }

        panel_.setText(QStringLiteral("Отправляем письмо..."));
        SmtpProgress progress;
        progress.begin = [this](qint64 total) {
            panel_.setRange(0, total);
            panel_.setPosition(0);
            panel_.processEvents();
        };
        progress.progress = [this](qint64 sent) {
            panel_.setPosition(sent);
            panel_.processEvents();
        };
        progress.end = [this] {
            panel_.setPosition(panel_.maximum());
            panel_.processEvents();
        };
        progress.idle = [this] { panel_.processEvents(); };
        progress.cancelled = [this] { return cancelled_; };
        const SmtpResult sent = SmtpClient().send(smtp, message, progress);
        if (!sent.ok)
            throw std::runtime_error(sent.error.toStdString());

        panel_.setText(QStringLiteral("Отключаемся от SMTP..."));
        stampSync(n, files.trackMark);
        if (reloadList_)
            reloadList_();
        return true;
    } catch (const std::exception& e) {
        panel_.setText(QStringLiteral("ОШИБКА ОТПРАВКИ ТРЕКА!"));
        panel_.setPosition(panel_.maximum());
        panel_.setColour(GaugePanel::Colour::Red);
        panel_.processEvents();
        if (cancelled_)
            return false;
        platform().wait(kErrorShownMs);
        // Why stays in the log. A file of the export that is gone is the
        // unit's own fault, shown in the box as the upload shows it; the
        // mail server's refusals keep to the red bar.
        if (fileGone)
            reportFailure(QStringLiteral("Письмо не отправлено"), errorText(e));
        else
            writeLogQuietly(QStringLiteral("Письмо не отправлено: ") + QString(errorText(e)).replace(QLatin1Char('"'), QLatin1Char('\'')));
        return false;
    }
}

} // namespace kv::calendar
