// The keyboard screen driven by real touches and key events (offscreen).
#include "CalendarFixture.h"

#include "calendar/ui/ClickLabel.h"
#include "calendar/ui/TfmCalendar.h"
#include "calendar/ui/TfmKeyboard.h"

#include <QLabel>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace kv::calendar;

namespace kv::test {
namespace {

// The tests compare these with each key panel's Window palette colour. The backspace key's dark
// gray is checked as (82, 82, 82).
const QColor kGreen(0, 128, 0);
const QColor kGray(128, 128, 128);

class KeyboardScreen : public CalendarTest {
protected:
    void SetUp() override
    {
        // Field 2 is named "Луг" and has SIZE=77 and Put=1500; the screen shows these as "77
        // точек" and "1,5 км".
        QStringList r = fields(3, 2);
        r << field(0, "Первое", "01.06.2026", "8:00:00") << field(2, "Луг", "02.06.2026", "8:00:00") << "SIZE=77"
          << "Put=1500";
        writeRegistry(r);
        calendar = std::make_unique<TfmCalendar>();
        keyboard = std::make_unique<TfmKeyboard>();
        calendar->setKeyboard(keyboard.get());
        // After a save, the calendar reloads its list so the new name appears in the grid.
        keyboard->setNameSaved([this] { calendar->LoadFieldList(); });
        calendar->show();
        // Key 4 on the calendar opens the keyboard for the highlighted field.
        QTest::keyClick(calendar.get(), Qt::Key_4);
    }
    int key(const QString& caption) const { return keyboard->model().keyByCaption(caption); }
    QColor fill(int k) const { return keyboard->keyPanel(k)->palette().color(QPalette::Window); }
    void touch(const QString& caption) { QTest::mouseClick(keyboard->keyPanel(key(caption)), Qt::LeftButton); }
    void press(Qt::Key k) { QTest::keyClick(keyboard.get(), k); }
    int greenKeys() const
    {
        int n = 0;
        for (int k = 0; k < int(keyboard->model().keys().size()); ++k)
            n += fill(k) == kGreen;
        return n;
    }

    std::unique_ptr<TfmCalendar> calendar;
    std::unique_ptr<TfmKeyboard> keyboard;
};

TEST_F(KeyboardScreen, OpensWithTheFieldsLinesAndTheCursorOnN)
{
    ASSERT_TRUE(keyboard->isVisible());
    EXPECT_EQ(keyboard->size(), QSize(874, 553));
    EXPECT_TRUE(keyboard->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(keyboard->lForm->text(), "ИНФОРМАЦИЯ О ТРЕКЕ");
    EXPECT_EQ(keyboard->lName->text(), "Луг");
    EXPECT_EQ(keyboard->lName->geometry(), QRect(64, 248, 745, 41));
    EXPECT_EQ(keyboard->Label1->text(), "Размер трека: 77 точек");
    EXPECT_EQ(keyboard->Label1->geometry(), QRect(248, 48, 617, 24));
    EXPECT_EQ(keyboard->lSync->geometry(), QRect(248, 208, 617, 24));
    EXPECT_EQ(keyboard->Label3->text(), "Пройденный путь: 1,5 км");
    EXPECT_EQ(keyboard->Panel12->geometry(), QRect(56, 248, 9, 41));
    EXPECT_EQ(keyboard->Panel36->geometry(), QRect(808, 248, 9, 41));
    EXPECT_FALSE(keyboard->Image14->isVisible());
    EXPECT_EQ(keyboard->keyPanel(key(" "))->geometry(), QRect(376, 480, 185, 54));
    EXPECT_EQ(keyboard->keyPanel(key("< X"))->geometry(), QRect(696, 297, 121, 54));
    EXPECT_EQ(keyboard->keyPanel(key("Ф"))->geometry(), QRect(88, 419, 57, 54));
    EXPECT_EQ(fill(key("Н")), kGreen);
    EXPECT_EQ(fill(key("< X")), QColor(82, 82, 82));
    EXPECT_EQ(greenKeys(), 1);
}

TEST_F(KeyboardScreen, ATouchedKeyFlashesGreenForTwoHundredMilliseconds)
{
    bool greenDuringWait = false;
    QString nameDuringWait;
    // This hook runs during the flash. By then the name already carries the new letter, the
    // touched key is green and the cursor key is gray.
    fake.onWait = [&](int) {
        greenDuringWait = fill(key("А")) == kGreen && fill(key("Н")) == kGray;
        nameDuringWait = keyboard->lName->text();
    };
    touch("А");
    EXPECT_EQ(fake.waits, std::vector<int>{200});
    EXPECT_TRUE(greenDuringWait);
    EXPECT_EQ(nameDuringWait, "ЛугА");
    EXPECT_EQ(fill(key("А")), kGray);
    EXPECT_EQ(greenKeys(), 0); // after a touch no key is green

    // "ЛугА" gets a space and then loses two characters to the backspaces, ending as "Луг". Each
    // touch waits 200 ms once.
    touch(" ");
    touch("< X");
    touch("< X");
    EXPECT_EQ(keyboard->lName->text(), "Луг");
    EXPECT_EQ(fake.waits, (std::vector<int>{200, 200, 200, 200}));
    // The next cursor move shows the cursor again where it was.
    press(Qt::Key_5);
    EXPECT_EQ(fill(key("Г")), kGreen);
    EXPECT_EQ(greenKeys(), 1);
}

TEST_F(KeyboardScreen, CursorKeysAndKeySixPressTheKeyUnderTheCursor)
{
    // Key 3 steps down: from "Н" to "Р" (2, 5), then to the space bar (3, 5).
    press(Qt::Key_3); // Р
    press(Qt::Key_3); // the space bar
    EXPECT_EQ(fill(key(" ")), kGreen);
    press(Qt::Key_6);
    EXPECT_EQ(keyboard->lName->text(), "Луг ");
    EXPECT_EQ(fake.waits, std::vector<int>{200});
    // A press through key 6 leaves the cursor key green, unlike a touch.
    EXPECT_EQ(fill(key(" ")), kGreen); // green again after the press
    EXPECT_EQ(greenKeys(), 1);

    // Key 2 steps up and key 4 steps left, so the cursor goes from the space bar to "Р" and then
    // to "П" (2, 4).
    press(Qt::Key_2); // Р
    press(Qt::Key_4); // П
    press(Qt::Key_6);
    EXPECT_EQ(keyboard->lName->text(), "Луг П");
    // Up to "5", right to "< X", and key 6 there is a backspace.
    press(Qt::Key_2);
    press(Qt::Key_2);
    // Two steps up from "П" reach "5" at (0, 4). Six steps right reach "< X"; the other two do not
    // move the cursor because it does not wrap.
    for (int i = 0; i < 8; ++i)
        press(Qt::Key_5);
    EXPECT_EQ(fill(key("< X")), kGreen);
    press(Qt::Key_6);
    EXPECT_EQ(keyboard->lName->text(), "Луг ");
}

TEST_F(KeyboardScreen, NameStopsAtTwentySixCharacters)
{
    for (int i = 0; i < 30; ++i)
        touch("Ж");
    // "Луг" has 3 characters, so only 23 of the 30 touches add a letter.
    EXPECT_EQ(keyboard->lName->text(), "Луг" + QString(23, QChar(u'Ж')));
    EXPECT_EQ(keyboard->lName->text().size(), 26);
}

TEST_F(KeyboardScreen, EscapeStoresTheNameAndReturnsToTheList)
{
    touch("2");
    press(Qt::Key_Escape);
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_EQ(reg("2", "Name"), "Луг2");
    EXPECT_EQ(reg("2", "SIZE"), "77"); // only the name changes
    EXPECT_EQ(reg("0", "Name"), "Первое");
    // The list shows the name with a leading blank, and the edited field stays highlighted in row
    // 1.
    EXPECT_EQ(calendar->DG->model()->index(1, FieldListModel::ColName).data().toString(), " Луг2");
    EXPECT_EQ(calendar->DG->selectionModel()->selectedRows().value(0).row(), 1);
    // The list's keys work again.
    QTest::keyClick(calendar.get(), Qt::Key_2);
    EXPECT_EQ(reg("Fields", "Current"), "0");
}

TEST_F(KeyboardScreen, OnlyARenameIsLoggedAndARefusedOneStaysOnScreen)
{
    // Opened and closed without a change: nothing written, nothing logged.
    const QByteArray before = registryBytes();
    // Escape with the name unchanged writes nothing and logs nothing.
    press(Qt::Key_Escape);
    EXPECT_EQ(registryBytes(), before);
    EXPECT_TRUE(logMessages().isEmpty());

    // A name the disk refuses: said in Russian, the screen and the name stay.
    QTest::keyClick(calendar.get(), Qt::Key_4);
    touch("2");
    // With writes refused, Escape shows the refusal message, keeps the keyboard open with the
    // edited name, and leaves the stored name unchanged.
    refuseRegistryWrites(true);
    press(Qt::Key_Escape);
    EXPECT_EQ(fake.errors, std::vector<QString>{registryRefusal()});
    EXPECT_TRUE(keyboard->isVisible());
    EXPECT_EQ(keyboard->lName->text(), "Луг2");
    EXPECT_EQ(reg("2", "Name"), "Луг");
    EXPECT_TRUE(logMessages().isEmpty());

    refuseRegistryWrites(false);
    press(Qt::Key_Escape);
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_EQ(reg("2", "Name"), "Луг2");
    // The log entry gives the old and the new name.
    EXPECT_EQ(logMessages(), QStringList{"Изменение имени трека (Луг -> Луг2)"});
}

TEST_F(KeyboardScreen, AnEmptyNameIsStoredAsEmpty)
{
    // The fourth backspace finds the name already empty.
    for (int i = 0; i < 4; ++i)
        touch("< X");
    EXPECT_EQ(keyboard->lName->text(), "");
    // Key A closes the keyboard and saves, as Escape does.
    press(Qt::Key_A);
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_EQ(reg("2", "Name"), "");
    EXPECT_EQ(calendar->DG->model()->index(1, FieldListModel::ColName).data().toString(), " ");
}

TEST_F(KeyboardScreen, TheHiddenPictureSavesToo)
{
    touch("Ю");
    // Image14 is hidden, but calling its click slot still saves and closes.
    keyboard->Image14Click();
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_EQ(reg("2", "Name"), "ЛугЮ");
}

TEST_F(KeyboardScreen, ReopenedItKeepsTheCursorButReloadsTheName)
{
    press(Qt::Key_4);
    // Two steps left from "Н" (1, 5) leave the cursor on "К" (1, 3), and the keyboard keeps that
    // cell when it reopens.
    press(Qt::Key_4); // К
    touch("Б");       // not saved below: the registry changes meanwhile
    press(Qt::Key_Escape);
    IniFile(install.file("_base/base.ini")).writeString(u"2", u"Name", "Выгон");
    // Other keys do nothing on the keyboard.
    QTest::keyClick(calendar.get(), Qt::Key_4);
    ASSERT_TRUE(keyboard->isVisible());
    // On reopening, the name is read again from the registry, so the value written directly to the
    // file shows.
    EXPECT_EQ(keyboard->lName->text(), "Выгон");
    EXPECT_EQ(keyboard->model().CursorRow, 1);
    EXPECT_EQ(keyboard->model().CursorCol, 3);
    press(Qt::Key_Z);
    press(Qt::Key_1);
    EXPECT_EQ(keyboard->lName->text(), "Выгон");
    EXPECT_TRUE(keyboard->isVisible());
}

} // namespace
} // namespace kv::test
