#include "TrackMail.h"

#include "MailMessage.h"
#include "SmtpClient.h"
#include "SyncStamp.h"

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

    try {
        panel_.setText(QStringLiteral("Подключение к SMTP..."));
        MailMessage message(smtp.from, smtp.to, platform().now());
        const int c = int(files.size());
        for (int i = 1; i <= c; ++i) {
            const TFiles& e = files[std::size_t(i - 1)];
            panel_.setText(QStringLiteral("Передача файла %1 из %2...").arg(i).arg(c));
            if (QFileInfo::exists(e.path))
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
        stampSync(n);
        if (reloadList_)
            reloadList_();
        return true;
    } catch (const std::exception&) {
        panel_.setText(QStringLiteral("ОШИБКА ОТПРАВКИ ТРЕКА!"));
        panel_.setPosition(panel_.maximum());
        panel_.setColour(GaugePanel::Colour::Red);
        panel_.processEvents();
        if (!cancelled_)
            platform().wait(kErrorShownMs);
        return false;
    }
}

} // namespace kv::calendar
