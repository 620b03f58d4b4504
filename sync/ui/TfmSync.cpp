/*
 * Fills a table with the fields SyncPlan picks, one row each, and run sends them in order through
 * a FieldSender, colouring each row by its outcome. RowGauge lets the calendar's export and upload
 * draw their progress into the current row's bar. Esc sets a stop flag that is checked before each
 * row, and it cancels a waiting upload through sender_. After the loop the totals are shown and
 * logged, and the result stays up for kResultShownMs. The launcher is then started if no TfmPanel
 * window exists, and the form closes.
 */
#include "TfmSync.h"

#include "sync/core/FieldSender.h"

#include "calendar/core/CalendarLog.h"
#include "calendar/core/CalendarPaths.h"
#include "common/IniFile.h"
#include "common/KeyCodes.h"
#include "common/ScreenLook.h"
#include "common/Platform.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>

#include <algorithm>
#include <climits>

namespace kv::sync {
namespace {

const QColor kBlue(0, 128, 192);
const QColor kSentGreen(0, 128, 0);
const QColor kFailedRed(255, 0, 0);
const QColor kWaiting(60, 60, 60);
constexpr int kEventsEveryMs = 15; // the bar moves without slowing a long track down

// setRowState colours the columns before ColProgress, because that column holds a bar widget
// instead of an item.
enum Column { ColName, ColWorked, ColState, ColProgress, ColumnCount };

// boldArial with bold cleared, so cells share the headings' face but not their weight.
QFont plainArial(int pixelSize)
{
    QFont f = boldArial(pixelSize);
    f.setBold(false);
    return f;
}

} // namespace

// The calendar's progress panel, as the export and the upload drive it,
// drawn into the row of the field being sent.
class TfmSync::RowGauge : public calendar::GaugePanel {
public:
    explicit RowGauge(TfmSync& form)
        : form_(form)
    {
    }
    // Call this before any other gauge call for a row: bar_ starts null and is looked up from the
    // row's progress cell. Resetting last_ lets the row's first processEvents through at once.
    void setRow(int row)
    {
        row_ = row;
        bar_ = qobject_cast<QProgressBar*>(form_.DG_->cellWidget(row, ColProgress));
        last_ = -1;
    }
    void centre() override {}
    void show() override { bar_->setVisible(true); }
    void hide() override {}
    // Export and upload messages overwrite the row's state cell in the waiting colour until run
    // writes the outcome.
    void setText(const QString& text) override { form_.setRowState(row_, text, kWaiting); }
    void setRange(qint64 minimum, qint64 maximum) override
    {
        minimum_ = minimum;
        maximum_ = maximum;
        // QProgressBar takes int, so a 64-bit range is divided down. For example, a maximum of
        // 5,000,000,000 gives a scale of 3 and a bar range up to 1,666,666,666. Any maximum up to
        // INT_MAX keeps a scale of 1.
        scale_ = std::max<qint64>(1, maximum / INT_MAX + 1);
        bar_->setRange(int(minimum / scale_), int(maximum / scale_));
    }
    // Positions are clamped to the last range before scaling, so a position past the maximum fills
    // the bar rather than overflowing it.
    void setPosition(qint64 position) override { bar_->setValue(int(std::clamp(position, minimum_, maximum_) / scale_)); }
    qint64 maximum() const override { return maximum_; }
    void setColour(Colour colour) override
    {
        bar_->setStyleSheet(colour == Colour::Red ? QStringLiteral("QProgressBar::chunk { background-color: rgb(255,0,0); }") : QString());
    }
    void processEvents() override
    {
        // Events are processed at most once per kEventsEveryMs; a negative last_ (just after
        // setRow) always passes.
        const qint64 now = platform().tickCount();
        if (last_ >= 0 && now - last_ < kEventsEveryMs)
            return;
        last_ = now;
        platform().processEvents();
    }

private:
    TfmSync& form_;
    int row_ = 0;
    QProgressBar* bar_ = nullptr;
    qint64 minimum_ = 0;
    qint64 maximum_ = 100;
    qint64 scale_ = 1;
    qint64 last_ = -1;
};

TfmSync::TfmSync(const QString& installDir, QWidget* parent)
    : QWidget(parent)
    , installDir_(installDir)
{
    makeBlackScreen(*this, QStringLiteral("fmSync"), QStringLiteral("СИНХРОНИЗАЦИЯ"));

    lFon_ = new QLabel(QStringLiteral("СИНХРОНИЗАЦИЯ"), this);
    lFon_->setObjectName(QStringLiteral("lFon"));
    lFon_->setAlignment(Qt::AlignCenter);
    lState_ = new QLabel(this);
    lState_->setObjectName(QStringLiteral("lState"));
    for (QLabel* l : {lFon_, lState_}) {
        l->setFont(boldArial(l == lFon_ ? 24 : 22));
        QPalette lp = l->palette();
        lp.setColor(QPalette::Window, Qt::black);
        lp.setColor(QPalette::WindowText, l == lFon_ ? kBlue : Qt::white);
        l->setPalette(lp);
        l->setAutoFillBackground(true);
    }

    DG_ = new QTableWidget(0, ColumnCount, this);
    DG_->setObjectName(QStringLiteral("DG"));
    DG_->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Обработано"), QStringLiteral("Состояние"), QStringLiteral("Ход")});
    DG_->verticalHeader()->hide();
    DG_->setFont(plainArial(20));
    DG_->horizontalHeader()->setFont(boldArial(18));
    DG_->verticalHeader()->setDefaultSectionSize(40);
    DG_->horizontalHeader()->setSectionResizeMode(ColState, QHeaderView::Stretch);
    DG_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DG_->setSelectionMode(QAbstractItemView::NoSelection);
    DG_->setFocusPolicy(Qt::NoFocus);
    // An error is read whole: its row grows to hold it, a long path breaks
    // where it must.
    DG_->setWordWrap(true);
    DG_->setTextElideMode(Qt::ElideNone);
    DG_->setStyleSheet(QStringLiteral("QTableWidget { background-color: black; color: white; gridline-color: rgb(60,60,60); }"
                                      "QHeaderView::section { background-color: black; color: rgb(0,128,192); }"));
    fillList();
}

void TfmSync::fillList()
{
    // The registry is read once. fields_ keeps the order fieldsToSend returns, and row r is
    // fields_[r].
    fields_ = fieldsToSend(IniFile(calendar::registryPath()).load());
    DG_->setRowCount(int(fields_.size()));
    for (int r = 0; r < int(fields_.size()); ++r) {
        const SyncField& f = fields_[size_t(r)];
        DG_->setItem(r, ColName, new QTableWidgetItem(f.name));
        DG_->setItem(r, ColWorked, new QTableWidgetItem(f.endDate + QLatin1Char(' ') + f.endTime));
        DG_->setItem(r, ColState, new QTableWidgetItem);
        auto* bar = new QProgressBar;
        bar->setTextVisible(false);
        // A 0..1 range at 0 shows an empty bar until the gauge sets a real range.
        bar->setRange(0, 1);
        bar->setValue(0);
        DG_->setCellWidget(r, ColProgress, bar);
        // The first state tells a never-sent field from one changed since its last Sync.
        setRowState(r, f.lastSync.isEmpty() ? QStringLiteral("не отправлялось") : QStringLiteral("изменено после ") + f.lastSync, kWaiting);
    }
    DG_->resizeColumnToContents(ColName);
    DG_->resizeColumnToContents(ColWorked);
    DG_->setColumnWidth(ColProgress, 200);
    lState_->setText(fields_.empty() ? QStringLiteral("Все поля отправлены")
                                     : QStringLiteral("Полей к отправке: %1").arg(fields_.size()));
}

// Expects the row's items to exist, as fillList creates them.
void TfmSync::setRowState(int row, const QString& text, const QColor& colour)
{
    QTableWidgetItem* item = DG_->item(row, ColState);
    item->setText(text);
    for (int c = 0; c < ColProgress; ++c)
        DG_->item(row, c)->setBackground(colour);
}

void TfmSync::run()
{
    {
        // The gauge and sender live in this block, so the sender's destructor restores the current
        // field before the totals appear. sender_ is cleared before they go, so Esc never cancels
        // through a destroyed sender.
        RowGauge gauge(*this);
        FieldSender sender(gauge); // puts the current field back when it goes
        sender_ = &sender;
        for (int r = 0; r < int(fields_.size()); ++r) {
            // After Esc, each remaining row is marked stopped without a send.
            if (stopAsked_) {
                setRowState(r, QStringLiteral("не отправлено: остановлено"), kWaiting);
                continue;
            }
            gauge.setRow(r);
            DG_->scrollToItem(DG_->item(r, ColName));
            setRowState(r, QStringLiteral("отправка..."), kWaiting);
            lState_->setText(QStringLiteral("Отправка поля %1 из %2").arg(r + 1).arg(fields_.size()));
            platform().processEvents();
            const SendResult result = sender.send(fields_[size_t(r)].number);
            switch (result.outcome) {
            case SendResult::Sent:
                ++sent_;
                gauge.setRange(0, 1);
                gauge.setPosition(1);
                setRowState(r, QStringLiteral("отправлено"), kSentGreen);
                break;
            case SendResult::Stopped:
                setRowState(r, QStringLiteral("не отправлено: остановлено"), kWaiting);
                break;
            case SendResult::NoTrack:
                setRowState(r, QStringLiteral("нет трека"), kWaiting);
                break;
            case SendResult::Failed:
                ++failed_;
                setRowState(r, QStringLiteral("ошибка: ") + result.message, kFailedRed);
                // Only a failed row grows, so its error text can be read whole.
                DG_->resizeRowToContents(r);
                break;
            }
            platform().processEvents();
        }
        sender_ = nullptr;
    }
    lState_->setText(failed_ ? QStringLiteral("Отправлено полей: %1, с ошибкой: %2").arg(sent_).arg(failed_)
                             : QStringLiteral("Отправлено полей: %1").arg(sent_));
    calendar::writeLog(QStringLiteral("Синхронизация: отправлено %1, с ошибкой %2").arg(sent_).arg(failed_));

    // The result stays readable for a moment; then back to the launcher.
    const qint64 end = platform().tickCount() + kResultShownMs;
    // The loop keeps painting and Esc handling alive while the result shows, in rounds of a 50 ms
    // wait.
    while (platform().tickCount() < end) {
        platform().processEvents();
        platform().wait(50);
    }
    // The launcher is started from the installation folder only when no TfmPanel window exists, so
    // a running one is not doubled.
    if (!platform().windowClassExists(QStringLiteral("TfmPanel")))
        platform().startProgram(QStringLiteral("kvPanel"), installDir_);
    close();
}

void TfmSync::keyPressEvent(QKeyEvent* event)
{
    if (virtualKey(*event) == VK_ESCAPE) {
        // No field is sent after it, and a request waiting on a slow or
        // silent server ends now: that field stays unsent for next time.
        stopAsked_ = true;
        // sender_ is set only inside run's sending block; at any other time Esc just sets the
        // flag.
        if (sender_)
            sender_->cancel();
        lState_->setText(QStringLiteral("Остановка..."));
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfmSync::resizeEvent(QResizeEvent*)
{
    constexpr int kMargin = 8;
    lFon_->setGeometry(kMargin, kMargin, width() - 2 * kMargin, 32);
    DG_->setGeometry(kMargin, 48, width() - 2 * kMargin, height() - 48 - 48);
    lState_->setGeometry(kMargin, height() - 40, width() - 2 * kMargin, 32);
}

} // namespace kv::sync
