#include "TfmCalendar.h"

#include "CalendarArt.h"
#include "FieldGrid.h"
#include "SyncMarkDelegate.h"
#include "TfmKeyboard.h"
#include "calendar/core/CalendarLog.h"
#include "calendar/core/DiskErrors.h"
#include "calendar/core/FieldInfo.h"
#include "calendar/core/FormPlacement.h"
#include "calendar/core/PolygonArea.h"
#include "calendar/core/Preview.h"
#include "common/KeyCodes.h"
#include "common/Platform.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace kv::calendar {
namespace {

const QColor kTeal(0, 192, 192);

QFont arial(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel* label(QWidget* parent, const QRect& geometry, const QFont& font, const QColor& text, const QColor& back,
              Qt::Alignment align, const QString& caption = {})
{
    auto* l = new QLabel(caption, parent);
    l->setGeometry(geometry);
    l->setFont(font);
    l->setAlignment(align);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, text);
    l->setPalette(pal);
    return l;
}

void fillWith(QWidget* w, const QColor& colour)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
}

int clampToInt(std::int64_t v)
{
    return int(std::clamp<std::int64_t>(v, 0, INT_MAX));
}

// The progress panel follows an area computation; window events run after
// every track line, as the screen must stay painted.
class GaugeProgress : public AreaProgress {
public:
    explicit GaugeProgress(TfmCalendar& form)
        : f_(form)
    {
    }
    void trackLine(std::int64_t index, std::int64_t lines) override
    {
        f_.Gauge->setMaximum(clampToInt(lines));
        f_.Gauge->setValue(clampToInt(index));
        platform().processEvents();
    }
    void rasterStarted(int measurement, std::int64_t rows) override
    {
        f_.pGauge->show();
        f_.pGauge->raise();
        f_.Gauge->setMaximum(clampToInt(rows));
        f_.Gauge->setValue(0);
        f_.lGauge->setText(QStringLiteral("Расчет площади полигона %1...").arg(measurement));
        platform().processEvents();
    }
    void rasterRow(std::int64_t row) override { f_.Gauge->setValue(clampToInt(row)); }

private:
    TfmCalendar& f_;
};

} // namespace

TfmCalendar::TfmCalendar(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TfmCalendar"));
    setWindowTitle(QStringLiteral("КАЛЕНДАРЬ"));
    setFixedSize(kWidth, kHeight);
    fillWith(this, Qt::black);
    setFocusPolicy(Qt::StrongFocus);

    lForm = label(this, QRect(0, 8, 873, 28), arial(24, true), kTeal, Qt::black, Qt::AlignCenter,
                  QStringLiteral("КАЛЕНДАРЬ"));
    Label4 = label(this, QRect(0, kHeight - 17, kWidth, 17), arial(13, true), kTeal, Qt::black,
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("  ВЕРСИЯ 180901  "));

    Image8 = new QLabel(this);
    Image8->setGeometry(7, 48, 203, 29);
    Image8->setPixmap(headingPicture(QStringLiteral("НАЧАЛО"), 203));
    Image1 = new QLabel(this);
    Image1->setGeometry(210, 48, 203, 29);
    Image1->setPixmap(headingPicture(QStringLiteral("ПОСЛЕДНЯЯ ОБРАБОТКА"), 203));
    Image9 = new QLabel(this);
    Image9->setGeometry(413, 48, 450, 29);
    Image9->setPixmap(headingPicture(QStringLiteral("НАЗВАНИЕ ТРЕКА"), 450));
    iSync = new QLabel(this);
    iSync->setPixmap(sentMarkPicture());
    iSync->resize(41, 25);
    iSync->hide();

    buildList();
    buildPanels();

    // Never visible: they only tie operations to controls.
    Button1 = new QPushButton(QStringLiteral("Export_KML"), this);
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, &TfmCalendar::ExportKml);
    Button2 = new QPushButton(QStringLiteral("Calc"), this);
    Button2->hide();
    connect(Button2, &QPushButton::clicked, this, &TfmCalendar::ShowFieldInfo);

    tDel = new QTimer(this);
    tDel->setInterval(kDeleteConfirmMs);
    connect(tDel, &QTimer::timeout, this, &TfmCalendar::tDelTimer);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(formPosition(screen->geometry(), size(), readBigButtons()));

    // A registry that cannot be written still leaves the screen usable.
    runReported([this] { LoadFieldList(); });
    pGauge->hide();
}

void TfmCalendar::buildList()
{
    fields_ = new FieldListModel(this);
    auto* grid = new FieldGrid(this);
    DG = grid;
    DG->setObjectName(QStringLiteral("DG"));
    DG->setGeometry(8, 77, 857, 451);
    DG->setModel(fields_);
    DG->setFrameShape(QFrame::NoFrame);
    DG->setFont(arial(19));
    DG->setStyleSheet(QStringLiteral("QTableView { background-color: black; color: white; gridline-color: rgb(128,128,128);"
                                     " selection-background-color: rgb(0,120,215); selection-color: white; }"));
    DG->setShowGrid(true);
    DG->horizontalHeader()->hide();
    DG->verticalHeader()->hide();
    DG->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DG->verticalHeader()->setDefaultSectionSize(40);
    DG->verticalHeader()->setMinimumSectionSize(1);
    DG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DG->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DG->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    DG->setSelectionBehavior(QAbstractItemView::SelectRows);
    DG->setSelectionMode(QAbstractItemView::SingleSelection);
    DG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DG->setWordWrap(false);
    DG->setTextElideMode(Qt::ElideNone);
    // Keys belong to the form; the grid only shows and takes touches.
    DG->setFocusPolicy(Qt::NoFocus);
    DG->setItemDelegate(new SyncMarkDelegate(iSync->pixmap(), DG));

    DG->setColumnWidth(FieldListModel::ColStart, 200);
    DG->setColumnWidth(FieldListModel::ColEnd, 202);
    DG->setColumnWidth(FieldListModel::ColName, DG->width() - 200 - 202 - 7);
    DG->setColumnHidden(FieldListModel::ColNumber, true);
    DG->setColumnHidden(FieldListModel::ColSent, true);

    // The highlight follows the current field, and only a touch on a row
    // makes another field current.
    connect(fields_, &FieldListModel::currentRowChanged, this, &TfmCalendar::selectRow);
    grid->onRowTouched = [this](int row) { runReported([&] { fields_->touchRow(row); }); };

    // While a long step runs, keys and touches wait for it.
    input_.watch(this);
    input_.watch(DG->viewport());
    // When their turn comes they go to the screen in front then. Once the
    // information screen is up (opened by key 4, at the end of the step or
    // by a held 4 itself) it takes the keys, as it would have taken them
    // had they come a moment later; a touch given on the list, which that
    // screen now covers, is dropped: the screen renames the field it was
    // opened on, and a late touch must not make another field current
    // under it. Once it has closed again, the list takes what is left.
    input_.route = [this](QObject* target, const QEvent& event) -> QObject* {
        if (!keyboard_ || !keyboard_->isVisible())
            return target;
        const bool key = event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease;
        return key ? keyboard_ : nullptr;
    };
}

void TfmCalendar::buildPanels()
{
    pGauge = new QFrame(this);
    pGauge->setGeometry(128, 200, 313, 65);
    fillWith(pGauge, Qt::white);
    Gauge = new QProgressBar(pGauge);
    Gauge->setGeometry(8, 8, 297, 33);
    Gauge->setTextVisible(false);
    Gauge->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid rgb(128,128,128); background: white; }"
                                        " QProgressBar::chunk { background-color: rgb(0,160,0); }"));
    lGauge = new QLabel(pGauge);
    lGauge->setGeometry(8, 43, 297, 16);
    lGauge->setFont(arial(13));

    // The deletion prompt: a red frame 2 px wide around a black panel.
    pDel = new QFrame(this);
    pDel->resize(313, 100);
    fillWith(pDel, Qt::red);
    auto* inner = new QFrame(pDel);
    inner->setGeometry(2, 2, 309, 96);
    fillWith(inner, Qt::black);
    const struct {
        int y;
        const char16_t* text;
        int pixels;
        bool bold;
        QColor colour;
    } lines[] = {
        {8, u"ПОДТВЕРДИТЕ", 24, true, Qt::red},
        {40, u"УДАЛЕНИЕ ТРЕКА", 24, true, Qt::red},
        {72, u"НАЖАВ КНОПКУ \"УДАЛИТЬ\" ЕЩЕ РАЗ", 13, false, Qt::white},
    };
    for (const auto& l : lines)
        label(pDel, QRect(2, l.y, 309, l.pixels + 4), arial(l.pixels, l.bold), l.colour, Qt::black, Qt::AlignCenter,
              QString::fromUtf16(l.text));
    pDel->hide();
}

void TfmCalendar::selectRow(int row)
{
    if (row < 0) {
        DG->clearSelection();
        return;
    }
    const QModelIndex index = fields_->index(row, FieldListModel::ColStart);
    DG->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    DG->scrollTo(index);
}

int TfmCalendar::currentField() const
{
    return fields_->fieldAt(fields_->currentRow());
}

void TfmCalendar::LoadFieldList()
{
    fields_->LoadFieldList();
}

void TfmCalendar::NewField() { fields_->NewField(); }
void TfmCalendar::SelectPrevious() { fields_->SelectPrevious(); }
void TfmCalendar::SelectNext() { fields_->SelectNext(); }

double TfmCalendar::PolygonArea(int k)
{
    GaugeProgress progress(*this);
    return calendar::PolygonArea(k, &progress);
}

void TfmCalendar::ShowFieldInfo()
{
    // The areas let window events run: keys pressed meanwhile wait, and go
    // to the information screen that opens at the end (see buildList).
    DeferredInput::Step step(input_);
    FieldInfo info;
    try {
        info = readFieldInfo([this](int k) { return PolygonArea(k); },
                             [](const QString& error) { platform().reportError(error); });
    } catch (...) {
        pGauge->hide();
        throw;
    }
    if (keyboard_)
        keyboard_->showInfo(info);
    // Only a rename is logged (the keyboard screen does it), so looking at a
    // field on a full disk raises nothing.
    pGauge->hide();
}

void TfmCalendar::DeleteKey()
{
    if (pDel->isHidden()) {
        pDel->move((DG->width() - pDel->width()) / 2, 200);
        pDel->show();
        pDel->raise();
        tDel->start();
        promptShownAt_ = input_.arrivals();
        return;
    }
    // Only a press made after the prompt came up confirms. Presses held
    // while a long step ran are delivered one after the other: the first
    // one shows the prompt, and the ones the operator made before seeing
    // it must not answer it.
    if (input_.replaying() && input_.replayedArrival() <= promptShownAt_)
        return;
    tDel->stop();
    pDel->hide();
    DeleteField();
}

void TfmCalendar::tDelTimer()
{
    tDel->stop();
    pDel->hide();
}

void TfmCalendar::DeleteField()
{
    fields_->DeleteField();
}

void TfmCalendar::StartPreview()
{
    calendar::StartPreview();
}

void TfmCalendar::ExportKml()
{
    if (exportHandler_)
        exportHandler_();
}

void TfmCalendar::keyPressEvent(QKeyEvent* event)
{
    // While the keyboard screen is up the list's keys must not act.
    if (keyboard_ && keyboard_->isVisible())
        return;
    runReported([&] { handleKey(event); });
}

void TfmCalendar::handleKey(QKeyEvent* event)
{
    switch (virtualKey(*event)) {
    case VK_ESCAPE: close(); break;
    case '1': NewField(); break;
    case '2': SelectPrevious(); break;
    case '3': SelectNext(); break;
    case '4': ShowFieldInfo(); break;
    case '5': DeleteKey(); break;
    case '6': StartPreview(); break;
    case 'E': ExportKml(); break;
    default: QWidget::keyPressEvent(event); break;
    }
}

void TfmCalendar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    // At the start one row stays visible above the selection. The grid lays
    // out its rows only when shown, so the rule is applied then.
    if (!shown_) {
        shown_ = true;
        if (SelectedRow() > 0)
            DG->verticalScrollBar()->setValue(SelectedRow() - 1);
    }
}

} // namespace kv::calendar
