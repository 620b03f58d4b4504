/*
 * Shows a field's information lines and lets the operator edit its name on an on-screen keyboard,
 * by touching key panels or by moving a cursor with panel keys 2 to 5 and pressing 6. Layout,
 * colours, cursor and the typed name come from KeyboardModel; the widget builds one ClickLabel per
 * model key and repaints every fill from the model after a change. A press runs beginPress, a
 * forced repaint, applyPress, a blocking pause and endPress in that order. Escape, A or the hidden
 * save picture store the name, log a change, call the owner's handler and hide the screen.
 */
#include "TfmKeyboard.h"

#include "CalendarArt.h"
#include "ClickLabel.h"
#include "calendar/core/CalendarLog.h"
#include "calendar/core/DiskErrors.h"
#include "calendar/core/FieldRegistry.h"
#include "calendar/core/FormPlacement.h"
#include "common/KeyCodes.h"
#include "common/Platform.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace kv::calendar {
namespace {

const QColor kTeal(0, 192, 192);
const QColor kLineText(229, 229, 229);

QFont arial(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel* label(QWidget* parent, const QRect& geometry, const QFont& font, const QColor& text, const QColor& back,
              Qt::Alignment align)
{
    auto* l = new QLabel(parent);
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

// Gray and any value the switch does not list share the mid-gray fill.
QColor fill(KeyColour c)
{
    switch (c) {
    case KeyColour::Green: return QColor(0, 128, 0);
    case KeyColour::DarkGray: return QColor(82, 82, 82);
    case KeyColour::Gray: break;
    }
    return QColor(128, 128, 128);
}

} // namespace

TfmKeyboard::TfmKeyboard(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TfmKeyboard"));
    setWindowTitle(QStringLiteral("КАЛЕНДАРЬ"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);

    lForm = label(this, QRect(0, 8, 873, 28), arial(24, true), kTeal, Qt::black, Qt::AlignCenter);
    lForm->setText(QStringLiteral("ИНФОРМАЦИЯ О ТРЕКЕ"));
    QLabel** lines[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &lSync};
    for (int i = 0; i < 6; ++i)
        *lines[i] = label(this, QRect(248, 48 + 32 * i, 617, 24), arial(19), kLineText, Qt::black,
                          Qt::AlignRight | Qt::AlignVCenter);

    lName = label(this, QRect(64, 248, 745, 41), arial(35), Qt::black, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    for (QFrame** margin : {&Panel12, &Panel36}) {
        *margin = new QFrame(this);
        (*margin)->setAutoFillBackground(true);
        QPalette mp = (*margin)->palette();
        mp.setColor(QPalette::Window, Qt::white);
        (*margin)->setPalette(mp);
    }
    Panel12->setGeometry(56, 248, 9, 41);
    Panel36->setGeometry(808, 248, 9, 41);

    Image14 = new ClickLabel(this);
    Image14->setGeometry(64, 416, 43, 39);
    Image14->setPixmap(savePicture());
    Image14->hide(); // carries the save action only
    connect(Image14, &ClickLabel::pressed, this, &TfmKeyboard::Image14Click);

    for (int i = 0; i < int(model_.keys().size()); ++i) {
        const KeyDef& k = model_.keys()[std::size_t(i)];
        auto* panel = new ClickLabel(this);
        panel->setGeometry(k.x, k.y, k.width, k.height);
        panel->setFont(arial(19));
        panel->setAlignment(Qt::AlignCenter);
        panel->setText(k.caption);
        QPalette kp = panel->palette();
        kp.setColor(QPalette::WindowText, Qt::white);
        panel->setPalette(kp);
        panel->setObjectName(QStringLiteral("key%1_%2").arg(k.row).arg(k.col));
        // i, captured by value, links each panel to the same index in model_.keys() and keys_,
        // which are filled in the same order.
        connect(panel, &ClickLabel::pressed, this, [this, i] { keyTouched(i); });
        keys_.push_back(panel);
    }
    paintKeys();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(formPosition(screen->geometry(), size(), readBigButtons()));
}

void TfmKeyboard::paintKeys()
{
    for (std::size_t i = 0; i < keys_.size(); ++i)
        keys_[i]->setFill(fill(model_.colour(int(i))));
}

void TfmKeyboard::showName()
{
    lName->setText(model_.name());
}

void TfmKeyboard::showInfo(const FieldInfo& info)
{
    Label5->setText(info.measured);
    show();
    raise();
    activateWindow();
    // The name is replaced before showName, so lName shows this field's name and not one left from
    // an earlier visit.
    model_.setName(info.name);
    showName();
    Label1->setText(info.size);
    Label2->setText(info.lastWork);
    Label3->setText(info.distance);
    Label4->setText(info.worked);
    lSync->setText(info.sync);
}

void TfmKeyboard::keyTouched(int key)
{
    model_.beginPress(key);
    paintKeys();
    // repaint draws at once; an update would only schedule a paint that the blocking pause holds
    // back.
    keys_[std::size_t(key)]->repaint(); // green now, before the pause
    // The character lands while the key is green, so the name changes with the flash.
    model_.applyPress(key);
    showName();
    // The flash blocks the program, as the panel always did.
    platform().wait(kFlashMs);
    model_.endPress(key);
    paintKeys();
}

void TfmKeyboard::SaveName()
{
    // A name the registry refuses keeps the screen up, with the name typed.
    const QString name = model_.name();
    // renameCurrent returns the name held before; an unchanged name writes no log line.
    const QString before = FieldRegistry().renameCurrent(name);
    if (before != name)
        writeLog(QStringLiteral("Изменение имени трека (%1 -> %2)").arg(before, name));
    // Reached only if renaming and logging did not throw.
    if (nameSaved_)
        nameSaved_();
    hide();
}

void TfmKeyboard::Image14Click()
{
    runReported([this] { SaveName(); });
}

void TfmKeyboard::keyPressEvent(QKeyEvent* event)
{
    runReported([&] { handleKey(event); });
}

void TfmKeyboard::handleKey(QKeyEvent* event)
{
    switch (virtualKey(*event)) {
    // 2 and 3 move the cursor along MoveCursor's second argument, 4 and 5 along its first.
    case '2': model_.MoveCursor(0, -1); break;
    case '3': model_.MoveCursor(0, 1); break;
    case '4': model_.MoveCursor(-1, 0); break;
    case '5': model_.MoveCursor(1, 0); break;
    case '6': {
        // Key 6 presses the key under the cursor through the same path as a touch, flash included.
        const int k = model_.cursorKey();
        keyTouched(k);
        model_.paintCursor();
        break;
    }
    case VK_ESCAPE:
    // A save returns at once, without the repaint below.
    case 'A': SaveName(); return;
    default: return;
    }
    // After a cursor move or press, every fill is recomputed from the model.
    paintKeys();
}

void TfmKeyboard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show drops a minimised, maximised or full-screen state, keeping the fixed 874 by 553
    // window.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

} // namespace kv::calendar
