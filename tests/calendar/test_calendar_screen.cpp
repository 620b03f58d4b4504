// The list screen driven by real key and mouse events (offscreen platform).
#include "CalendarFixture.h"

#include "calendar/core/FormPlacement.h"
#include "calendar/ui/SyncMarkDelegate.h"
#include "calendar/ui/TfmCalendar.h"
#include "calendar/ui/TfmKeyboard.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace kv::calendar;

namespace kv::test {
namespace {

// SetUp hides field 2, so grid rows 0 to 3 hold fields 0, 1, 3 and 4, and Current=1 selects row 1.
// Field 0's Sync is an hour before its start and field 1's a day after, which the sent-mark test
// uses.
class CalendarScreen : public CalendarTest {
protected:
    void SetUp() override
    {
        QStringList r = fields(5, 1);
        r << field(0, "Первое", "01.06.2026", "8:00:00", "01.06.2026 7:00:00")
          << field(1, "Второе", "02.06.2026", "8:00:00", "03.06.2026 9:00:00")
          << field(2, "Скрытое", "03.06.2026", "8:00:00", {}, "false") << field(3, "Третье", "04.06.2026", "8:00:00")
          << field(4, "Четвёртое", "05.06.2026", "8:00:00");
        writeRegistry(r);
    }
    // Each call replaces both forms, so a test may rewrite the registry and open again; the
    // name-saved callback reloads the form's list, which is how a name stored on the keyboard
    // reaches the grid.
    void open()
    {
        form = std::make_unique<TfmCalendar>();
        keyboard = std::make_unique<TfmKeyboard>();
        form->setKeyboard(keyboard.get());
        keyboard->setNameSaved([this] { form->LoadFieldList(); });
        form->show();
    }
    void press(Qt::Key key) { QTest::keyClick(form.get(), key); }
    // Reads the grid's selection model, so it reports what is actually highlighted; -1 for none or
    // several rows lets tests tell an empty highlight from row 0.
    int selectedRow() const
    {
        const QModelIndexList rows = form->DG->selectionModel()->selectedRows(FieldListModel::ColStart);
        return rows.size() == 1 ? rows[0].row() : -1;
    }
    // Includes the leading space the model puts before each name, as in " ПОЛЕ".
    QString shownName(int row) const
    {
        return form->DG->model()->index(row, FieldListModel::ColName).data().toString();
    }

    std::unique_ptr<TfmCalendar> form;
    std::unique_ptr<TfmKeyboard> keyboard;
};

TEST_F(CalendarScreen, LooksAsTheFormIsDrawn)
{
    open();
    EXPECT_EQ(form->windowTitle(), "КАЛЕНДАРЬ");
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->size(), QSize(874, 553));
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(form->lForm->text(), "КАЛЕНДАРЬ");
    EXPECT_EQ(form->lForm->geometry(), QRect(0, 8, 873, 28));
    EXPECT_EQ(form->lForm->palette().color(QPalette::WindowText), QColor(0, 192, 192));
    EXPECT_EQ(form->lForm->font().pixelSize(), 24);
    EXPECT_EQ(form->Label4->text(), "  ВЕРСИЯ 180901  ");
    EXPECT_EQ(form->Label4->geometry(), QRect(0, 536, 874, 17));
    EXPECT_EQ(form->Image8->geometry(), QRect(7, 48, 203, 29));
    EXPECT_EQ(form->Image1->geometry(), QRect(210, 48, 203, 29));
    EXPECT_EQ(form->Image9->geometry(), QRect(413, 48, 450, 29));
    EXPECT_EQ(form->Image9->pixmap().size(), QSize(450, 29));
    EXPECT_EQ(form->iSync->pixmap().size(), QSize(41, 25));
    EXPECT_FALSE(form->iSync->isVisible());
    EXPECT_EQ(form->DG->geometry(), QRect(8, 77, 857, 451));
    EXPECT_EQ(form->DG->font().pixelSize(), 19);
    EXPECT_TRUE(form->DG->isColumnHidden(FieldListModel::ColNumber));
    EXPECT_TRUE(form->DG->isColumnHidden(FieldListModel::ColSent));
    EXPECT_EQ(form->DG->columnWidth(FieldListModel::ColStart), 200);
    EXPECT_EQ(form->DG->columnWidth(FieldListModel::ColEnd), 202);
    // The name column takes what the other visible columns leave: 857 - 200 - 202 - 7 = 448
    // pixels.
    EXPECT_EQ(form->DG->columnWidth(FieldListModel::ColName), 857 - 200 - 202 - 7);
    EXPECT_EQ(form->DG->rowHeight(0), 40);
    EXPECT_EQ(form->DG->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(form->pGauge->isVisible());
    EXPECT_EQ(form->pGauge->geometry(), QRect(128, 200, 313, 65));
    EXPECT_FALSE(form->pDel->isVisible());
    EXPECT_FALSE(form->tDel->isActive());
    EXPECT_FALSE(form->Button1->isVisible());
    EXPECT_FALSE(form->Button2->isVisible());
    // Both forms stand where the placement rule puts them.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // No Settings.ini exists here, so both forms are expected at the small-button position.
    EXPECT_EQ(form->pos(), formPosition(screen, form->size(), false));
    EXPECT_EQ(keyboard->pos(), formPosition(screen, keyboard->size(), false));
}

TEST_F(CalendarScreen, PlacementKeepsAStripFreeAtTheRight)
{
    // The expected points fit x = (width - 160 - 874) / 2 and y = (height - 553) / 2, cut towards
    // zero, with big buttons keeping 100 pixels more: (1280 - 260 - 874) / 2 = 73. The last case
    // cuts a negative half: -4.5 gives -4, and (600 - 553) / 2 = 23.5 gives 23.
    struct Case {
        QRect screen;
        bool big;
        QPoint expected;
    } cases[] = {
        {{0, 0, 1280, 800}, false, {123, 123}},
        {{0, 0, 1280, 800}, true, {73, 123}},
        {{0, 0, 1024, 768}, false, {-5, 107}}, // (1024 - 160 - 874) / 2 cut towards zero
        {{0, 0, 1025, 600}, false, {-4, 23}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formPosition(c.screen, QSize(874, 553), c.big), c.expected) << c.screen.width() << " " << c.big;

    install.write("Settings.ini", "[Settings]\r\nBigButtons=1\r\n");
    EXPECT_TRUE(readBigButtons());
    install.write("Settings.ini", "[Settings]\r\nBigButtons=true\r\n");
    EXPECT_FALSE(readBigButtons()); // not an integer: the default
    // The integer form is restored before open, so the form must follow the big-button rule.
    install.write("Settings.ini", "[Settings]\r\nBigButtons=1\r\n");
    open();
    EXPECT_EQ(form->pos(), formPosition(QGuiApplication::primaryScreen()->geometry(), form->size(), true));
}

// Thirty rows of 40 pixels overflow the 451-pixel grid. Current 10 can show row 9 at the very top;
// Current 29 is the last row, where the grid cannot scroll that far.
TEST_F(CalendarScreen, StartsOnTheCurrentFieldWithOneRowAboveIt)
{
    for (int current : {10, 29}) {
        QStringList r = fields(30, current);
        for (int n = 0; n < 30; ++n)
            r << field(n, QStringLiteral("Поле %1").arg(n), "01.06.2026", "8:00:00");
        writeRegistry(r);
        open();
        EXPECT_EQ(form->SelectedRow(), current);
        EXPECT_EQ(selectedRow(), current);
        if (current == 10) {
            EXPECT_EQ(form->DG->rowAt(0), 9);
            EXPECT_EQ(form->DG->rowViewportPosition(9), 0);
        } else {
            // At the end of the list the grid keeps its last row at the bottom;
            // the row above the selection is still wholly in view.
            EXPECT_GE(form->DG->rowViewportPosition(current - 1), 0);
            // 40 is the row height the look test checks, so this holds only when the selected row
            // lies wholly inside the viewport.
            EXPECT_LE(form->DG->rowViewportPosition(current) + 40, form->DG->viewport()->height());
        }
    }
}

// Key 3 moves down, key 2 up, key 1 creates a field; Current stores the field number. From row 1,
// key 3 reaches row 2, which is field 3 because hidden field 2 has no row.
TEST_F(CalendarScreen, KeysCreateAndSelectFields)
{
    open();
    EXPECT_EQ(selectedRow(), 1);
    press(Qt::Key_3);
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(reg("Fields", "Current"), "3");
    press(Qt::Key_2);
    press(Qt::Key_2);
    press(Qt::Key_2); // already at the top
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(reg("Fields", "Current"), "0");

    // With Count 5 the new field is number 5, appended as the fifth row and made current.
    press(Qt::Key_1);
    EXPECT_EQ(form->DG->model()->rowCount(), 5);
    EXPECT_EQ(selectedRow(), 4);
    EXPECT_EQ(shownName(4), " ПОЛЕ");
    EXPECT_EQ(reg("Fields", "Current"), "5");
    press(Qt::Key_3); // already at the bottom
    EXPECT_EQ(selectedRow(), 4);

    // Keys that mean nothing here do nothing.
    const QByteArray before = registryBytes();
    // Comparing the registry bytes shows that not even Current was rewritten by these keys.
    for (Qt::Key k : {Qt::Key_7, Qt::Key_0, Qt::Key_A, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return})
        press(k);
    EXPECT_EQ(registryBytes(), before);
    EXPECT_EQ(selectedRow(), 4);
    EXPECT_TRUE(form->isVisible());
}

// Row 3 holds field 4, so the click stores Current 4; key 2 then moves to row 2, field 3.
TEST_F(CalendarScreen, TouchingARowMakesItsFieldCurrent)
{
    open();
    const QRect cell = form->DG->visualRect(form->DG->model()->index(3, FieldListModel::ColName));
    QTest::mouseClick(form->DG->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(selectedRow(), 3);
    EXPECT_EQ(reg("Fields", "Current"), "4");
    press(Qt::Key_2); // the keys go on from the touched row
    EXPECT_EQ(reg("Fields", "Current"), "3");
}

TEST_F(CalendarScreen, DeletionNeedsASecondPressWithinThreeSeconds)
{
    open();
    press(Qt::Key_5);
    ASSERT_TRUE(form->pDel->isVisible());
    // The prompt is centred across the grid: (857 - 313) / 2 = 272.
    EXPECT_EQ(form->pDel->geometry(), QRect((857 - 313) / 2, 200, 313, 100));
    EXPECT_TRUE(form->tDel->isActive());
    EXPECT_EQ(form->tDel->interval(), 3000);

    // Time runs out: nothing deleted.
    form->tDelTimer();
    // tDelTimer is called directly instead of waiting three seconds; it must hide the prompt and
    // stop the timer without touching the registry.
    EXPECT_FALSE(form->pDel->isVisible());
    EXPECT_FALSE(form->tDel->isActive());
    EXPECT_EQ(reg("1", "Visible"), "true");

    // Other keys keep working while the prompt stands; the second 5 deletes
    // the field of the row selected then.
    press(Qt::Key_5);
    // Key 3 moves to field 3 while the prompt stays, so the second 5 deletes field 3, not field 1
    // that was selected at the first 5.
    press(Qt::Key_3);
    EXPECT_TRUE(form->pDel->isVisible());
    press(Qt::Key_5);
    EXPECT_FALSE(form->pDel->isVisible());
    EXPECT_FALSE(form->tDel->isActive());
    EXPECT_EQ(reg("3", "Visible"), "false");
    EXPECT_EQ(reg("1", "Visible"), "true");
    // Current becomes the highest visible field, 4, now row 2 of the rows for fields 0, 1 and 4.
    EXPECT_EQ(reg("Fields", "Current"), "4");
    EXPECT_EQ(form->DG->model()->rowCount(), 3);
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(logMessages(), QStringList{"Удаление трека (Третье)"});
}

// The window must be exposed before the viewport is grabbed; a pixel offset from each name cell's
// mark position is compared with the mark's green.
TEST_F(CalendarScreen, SentMarkIsDrawnIntoTheNameCellOfSentFields)
{
    open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QImage shot = form->DG->viewport()->grab().toImage();
    auto markPixel = [&](int row) {
        const QRect cell = form->DG->visualRect(form->DG->model()->index(row, FieldListModel::ColName));
        return shot.pixelColor(SyncMarkDelegate::markPosition(cell) + QPoint(2, 12));
    };
    EXPECT_EQ(form->DG->model()->index(1, FieldListModel::ColSent).data().toString(), "1");
    EXPECT_EQ(markPixel(1), QColor(0, 150, 60)); // row 1 is sent (and selected)
    EXPECT_NE(markPixel(0), QColor(0, 150, 60)); // exported before its start
    EXPECT_NE(markPixel(2), QColor(0, 150, 60)); // never exported
}

// Key 4 opens the information screen for field 1; with no SQUARES key the areas read "---", no
// progress panel shows, and a log line is written.
TEST_F(CalendarScreen, KeyFourOpensTheInformationAndTheKeyboardTakesTheKeys)
{
    open();
    press(Qt::Key_4);
    ASSERT_TRUE(keyboard->isVisible());
    EXPECT_EQ(keyboard->lName->text(), "Второе");
    EXPECT_EQ(keyboard->Label5->text(), "Измеренные площади полей: ---");
    EXPECT_FALSE(form->pGauge->isVisible());
    EXPECT_EQ(logMessages(), QStringList{"Изменение имени трека"});

    // While the keyboard is up the list's keys do nothing.
    press(Qt::Key_1);
    press(Qt::Key_3);
    // Count and Current unchanged show that keys 1 and 3 reached the keyboard, not the list.
    EXPECT_EQ(reg("Fields", "Count"), "5");
    EXPECT_EQ(reg("Fields", "Current"), "1");
}

// The preview needs the current field's track file and an executable kvPreview in fake.programDir;
// fake.starts records the start, named with .exe.
TEST_F(CalendarScreen, KeySixStartsThePreviewAndKeyEGoesToTheExport)
{
    install.write("_base/1/GBASE.txt", header());
    install.write("kvPreview", "#!/bin/sh\n");
    QFile(install.file("kvPreview")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    fake.programDir = install.path(); // the suite's program folder for this test
    open();
    press(Qt::Key_6);
    ASSERT_EQ(fake.starts.size(), 1u);
    EXPECT_EQ(fake.starts[0].program, "kvPreview.exe");

    // Without a handler key E does nothing; after setExportHandler each E calls it once.
    press(Qt::Key_E); // no export yet: nothing
    int exports = 0;
    form->setExportHandler([&] { ++exports; });
    press(Qt::Key_E);
    EXPECT_EQ(exports, 1);
}

TEST_F(CalendarScreen, EscapeClosesTheList)
{
    open();
    press(Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

// Field 1 has SQUARES=1 and a 10 m square, 100 m² or 0.01 ha, which reads "0 ГА". The
// onProcessEvents hook lets the test watch the panel and press keys during the computation.
TEST_F(CalendarScreen, AreasComputeWithTheProgressPanelAndEventsRunning)
{
    QStringList r = fields(5, 1);
    r << field(1, "Второе", "02.06.2026", "8:00:00") << "SQUARES=1";
    writeRegistry(r);
    writeTrack(1, {{500000, 6150000, 1}, {500010, 6150000, 1}, {500010, 6150010, 1}, {500000, 6150010, 1}});
    open();
    bool panelShown = false;
    QString caption;
    int keysDuringWork = 0;
    // Keys are sent only on the first call; later calls just record the panel and caption.
    fake.onProcessEvents = [&] {
        panelShown = panelShown || form->pGauge->isVisible();
        if (form->pGauge->isVisible())
            caption = form->lGauge->text();
        // Keys pressed while the area is computed start nothing on the list:
        // they wait, and go to the information screen once it is up.
        if (keysDuringWork++ == 0) {
            QTest::keyClick(form.get(), Qt::Key_1);
            QTest::keyClick(form.get(), Qt::Key_Escape);
            EXPECT_TRUE(form->isVisible());
        }
    };
    press(Qt::Key_4);
    EXPECT_TRUE(panelShown);
    EXPECT_EQ(caption, "Расчет площади полигона 1...");
    EXPECT_FALSE(form->pGauge->isVisible());
    EXPECT_EQ(keyboard->Label5->text(), "Измеренные площади полей: 0 ГА");
    // Count still 5: the key 1 sent during the computation made no field.
    EXPECT_EQ(reg("Fields", "Count"), "5");
    // Esc reached the information screen, which closed; the list stays.
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_TRUE(form->isVisible());
    fake.onProcessEvents = nullptr;
    press(Qt::Key_1); // the list's keys act again
    EXPECT_EQ(reg("Fields", "Count"), "6");
}

// Only fields 1 and 4 exist, so row 0 is the current field 1 and row 1 is field 4; the click on
// row 1 during the computation must not retarget the screen opened for field 1.
TEST_F(CalendarScreen, ATouchHeldWhileTheAreasAreComputedDoesNotChangeTheFieldBeingRenamed)
{
    QStringList r = fields(5, 1);
    r << field(1, "Второе", "02.06.2026", "8:00:00") << "SQUARES=1" << field(4, "Четвёртое", "05.06.2026", "8:00:00");
    writeRegistry(r);
    writeTrack(1, {{500000, 6150000, 1}, {500010, 6150000, 1}, {500010, 6150010, 1}, {500000, 6150010, 1}});
    open();
    ASSERT_EQ(selectedRow(), 0);
    int runs = 0;
    fake.onProcessEvents = [&] {
        // While the areas of key 4 are computed: a touch on the row of
        // field 4, then key 6 (types the letter under the cursor, Н) and
        // Esc (leaves the information screen, storing the name).
        if (runs++ == 0) {
            const QRect row1 = form->DG->visualRect(form->DG->model()->index(1, FieldListModel::ColName));
            QTest::mouseClick(form->DG->viewport(), Qt::LeftButton, {}, row1.center());
            QTest::keyClick(form.get(), Qt::Key_6);
            QTest::keyClick(form.get(), Qt::Key_Escape);
        }
    };
    press(Qt::Key_4);
    ASSERT_GT(runs, 0);
    // The screen showed field 1, so the typed name is field 1's; the touch
    // given on the list, covered by then, changed nothing.
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_EQ(reg("1", "Name"), "ВтороеН");
    EXPECT_EQ(reg("4", "Name"), "Четвёртое");
    EXPECT_EQ(reg("Fields", "Current"), "1");
    EXPECT_EQ(selectedRow(), 0);
}

} // namespace
} // namespace kv::test
