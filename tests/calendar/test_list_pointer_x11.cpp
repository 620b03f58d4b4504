// The list under a real pointer on an X server (Xvfb, XTest): whatever the
// finger does on the grid, the highlighted row and [Fields] Current name
// the same field, because the keys that follow (5 5, E, 6, and kvWork)
// act on Current.
#include "CalendarFixture.h"

#include "calendar/ui/TfmCalendar.h"
#include "support/XKeyboard.h"
#include "support/XPointer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace kv::calendar;

namespace kv::test {
namespace {

// Counts the button events that reached the grid, so a test knows when the
// X server's events have been handled even where they must change nothing.
class ButtonCounter : public QObject {
public:
    int presses = 0;
    int releases = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            ++presses;
        if (e->type() == QEvent::MouseButtonRelease)
            ++releases;
        return QObject::eventFilter(watched, e);
    }
};

constexpr int kLeft = 1;
constexpr int kMiddle = 2;
constexpr int kRight = 3;

class ListPointer : public CalendarTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_xvfb.sh";
        ASSERT_TRUE(pointer.open());
        QStringList r = fields(6, 1);
        r << field(0, "Первое", "01.06.2026", "8:00:00") << field(1, "Второе", "02.06.2026", "8:00:00")
          << field(2, "Третье", "03.06.2026", "8:00:00") << field(3, "Четвёртое", "04.06.2026", "8:00:00")
          << field(4, "Пятое", "05.06.2026", "8:00:00") << field(5, "Шестое", "06.06.2026", "8:00:00");
        writeRegistry(r);
        form = std::make_unique<TfmCalendar>();
        form->DG->viewport()->installEventFilter(&buttons);
        form->show();
        ASSERT_TRUE(XKeyboard::waitFor([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }));
    }

    QPoint rowAt(int row, int dx = 0) const
    {
        const QRect cell = form->DG->visualRect(form->DG->model()->index(row, FieldListModel::ColName));
        return form->DG->viewport()->mapToGlobal(cell.center() + QPoint(dx, 0));
    }
    int highlighted() const
    {
        const QModelIndexList rows = form->DG->selectionModel()->selectedRows(FieldListModel::ColStart);
        return rows.size() == 1 ? rows[0].row() : -1;
    }
    // The highlight, the list's current row and the registry agree on row.
    void expectCurrent(int row, const char* what) const
    {
        EXPECT_EQ(highlighted(), row) << what;
        EXPECT_EQ(form->fields().currentRow(), row) << what;
        EXPECT_EQ(reg("Fields", "Current"), QString::number(form->fields().fieldAt(row))) << what;
    }
    void press(int button, const QPoint& at)
    {
        const int before = buttons.presses;
        pointer.moveTo(at);
        pointer.press(button);
        ASSERT_TRUE(XKeyboard::waitFor([&] { return buttons.presses > before; })) << "the press never arrived";
    }
    void release(int button, const QPoint& at)
    {
        const int before = buttons.releases;
        pointer.moveTo(at);
        pointer.release(button);
        ASSERT_TRUE(XKeyboard::waitFor([&] { return buttons.releases > before; })) << "the release never arrived";
    }
    // A finger sliding from one point to another, as the panel reports it.
    void slide(const QPoint& from, const QPoint& to)
    {
        for (int step = 1; step <= 8; ++step) {
            pointer.moveTo(from + (to - from) * step / 8);
            XKeyboard::waitFor([] { return false; }, 5); // let the motion be handled
        }
    }

    XPointer pointer;
    ButtonCounter buttons;
    std::unique_ptr<TfmCalendar> form;
};

TEST_F(ListPointer, TheHighlightedRowIsAlwaysTheCurrentField)
{
    expectCurrent(1, "at the start");

    // A touch that slides from row 3 over rows 4 and 5 selects row 3.
    press(kLeft, rowAt(3));
    expectCurrent(3, "pressed on row 3");
    slide(rowAt(3), rowAt(5));
    release(kLeft, rowAt(5));
    expectCurrent(3, "slid from row 3 to row 5");

    // Sliding up and out of the list selects nothing either.
    press(kLeft, rowAt(2));
    slide(rowAt(2), rowAt(0));
    slide(rowAt(0), form->mapToGlobal(QPoint(400, 5)));
    release(kLeft, form->mapToGlobal(QPoint(400, 5)));
    expectCurrent(2, "slid from row 2 out of the list");

    // Right and middle presses select nothing, with or without a slide.
    for (const int button : {kRight, kMiddle}) {
        press(button, rowAt(4));
        slide(rowAt(4), rowAt(0));
        release(button, rowAt(0));
        expectCurrent(2, button == kRight ? "right press on row 4" : "middle press on row 4");
    }

    // A long press is a press: its row, however long the finger stays.
    press(kLeft, rowAt(5));
    for (int i = 0; i < 20; ++i) {
        pointer.moveTo(rowAt(5, i % 2 ? 3 : -3)); // a finger never lies still
        XKeyboard::waitFor([] { return false; }, 5);
    }
    release(kLeft, rowAt(5, 3));
    expectCurrent(5, "long press on row 5");

    // A double touch selects its row once.
    press(kLeft, rowAt(0));
    release(kLeft, rowAt(0));
    press(kLeft, rowAt(0));
    release(kLeft, rowAt(0));
    expectCurrent(0, "double touch on row 0");

    // The keys go on from the field shown: 3 moves to row 1.
    QTest::keyClick(form.get(), Qt::Key_3);
    expectCurrent(1, "key 3 after the touches");
}

} // namespace
} // namespace kv::test
