// The field list over the registry: loading, creating, selecting, hiding.
#include "CalendarFixture.h"

#include "calendar/core/FieldListModel.h"

#include <QCoreApplication>
#include <QDir>

using kv::calendar::FieldListModel;
using kv::calendar::FieldRegistry;

namespace kv::test {
namespace {

// listed maps each row back to its field number, which is how tests see hidden fields skipped.
class FieldList : public CalendarTest {
protected:
    // Field numbers of the listed rows.
    std::vector<int> listed() const
    {
        std::vector<int> out;
        for (int r = 0; r < model.rowCount(); ++r)
            out.push_back(model.fieldAt(r));
        return out;
    }
    // Fields 0 to 3, field 1 hidden, Current naming `current`.
    void writeFourFieldsOneHidden(int current)
    {
        QStringList r = fields(4, current);
        r << field(0, "a", "01.06.2026", "8:00:00") << field(1, "b", "01.06.2026", "8:00:00", {}, "false")
          << field(2, "c", "01.06.2026", "8:00:00") << field(3, "d", "01.06.2026", "8:00:00");
        writeRegistry(r);
    }
    FieldListModel model;
};

// With no registry, LoadFieldList makes _base/0 and a default field dated by the fixture's fake
// clock. The start cell " 11.12.2026 " is a space, the date, a space and the empty time; the end
// cell repeats it since there is no EndDate.
TEST_F(FieldList, FirstStartInAnEmptyFolderCreatesTheDefaultField)
{
    model.LoadFieldList();

    EXPECT_TRUE(exists(QStringLiteral("_base/0")));
    // Keys in the order the field-work program writes them; no Time, no Sync.
    EXPECT_EQ(fromCp1251(registryBytes()),
              QStringLiteral("[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=Поле\r\nDate=11.12.2026\r\n"
                             "Put=0\r\nPloshad=0\r\nVisible=true\r\n"));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.cell(0, FieldListModel::ColNumber), QStringLiteral("0"));
    EXPECT_EQ(model.cell(0, FieldListModel::ColStart), QStringLiteral(" 11.12.2026 "));
    EXPECT_EQ(model.cell(0, FieldListModel::ColEnd), QStringLiteral(" 11.12.2026 "));
    EXPECT_EQ(model.cell(0, FieldListModel::ColName), QStringLiteral(" Поле"));
    EXPECT_EQ(model.cell(0, FieldListModel::ColSent), QStringLiteral("0"));
    EXPECT_EQ(model.SelectedRow(), 0);
    EXPECT_EQ(model.currentRow(), 0);
    EXPECT_TRUE(fake.errors.empty());
}

// An empty Count acts as a missing one: the default field is written, Count becomes 1 and Current
// drops from 4 to 0.
TEST_F(FieldList, AnEmptyCountIsInitialisedLikeAMissingOne)
{
    writeRegistry({QStringLiteral("[Fields]"), QStringLiteral("Count="), QStringLiteral("Current=4")});
    model.LoadFieldList();
    EXPECT_EQ(reg("Fields", "Count"), "1");
    EXPECT_EQ(reg("Fields", "Current"), "0");
    EXPECT_EQ(listed(), std::vector<int>{0});
}

// Fields 3 and 4 are hidden, so the new field takes Count (5) rather than 3, leaving hidden
// sections untouched. Unlike the default field it gets a Time and an empty Sync, an upper-case
// name, and joins the list as row 3.
TEST_F(FieldList, NewFieldTakesNumberCountPastHiddenFieldsAndBecomesCurrent)
{
    QStringList r = fields(5, 1);
    r << field(0, "А", "01.06.2026", "8:00:00") << field(1, "Б", "02.06.2026", "8:00:00")
      << field(2, "В", "03.06.2026", "8:00:00") << field(3, "Г", "04.06.2026", "8:00:00", {}, "false")
      << field(4, "Д", "05.06.2026", "8:00:00", {}, "false");
    writeRegistry(r);
    model.LoadFieldList();
    ASSERT_EQ(model.currentRow(), 1);

    model.NewField();

    EXPECT_TRUE(exists("_base/5"));
    EXPECT_EQ(reg("Fields", "Count"), "6");
    EXPECT_EQ(reg("Fields", "Current"), "5");
    EXPECT_EQ(registry().keyNames(u"5"), QStringList({"Name", "Date", "Time", "Put", "Ploshad", "Visible", "Sync"}));
    EXPECT_EQ(reg("5", "Name"), "ПОЛЕ");
    EXPECT_EQ(reg("5", "Date"), "11.12.2026");
    EXPECT_EQ(reg("5", "Time"), "9:05:07");
    EXPECT_EQ(reg("5", "Visible"), "true");
    EXPECT_EQ(reg("5", "Sync"), ""); // present and empty
    EXPECT_EQ(listed(), (std::vector<int>{0, 1, 2, 5}));
    EXPECT_EQ(model.SelectedRow(), 3);
    EXPECT_EQ(model.currentRow(), 3);
    EXPECT_EQ(logMessages(), QStringList{"Создан трек"});
}

// The default field is 0 and Count 1, so the next field is number 1.
TEST_F(FieldList, NewFieldInAnEmptyFolderMakesTheDefaultFieldFirst)
{
    model.LoadFieldList();
    model.NewField();
    EXPECT_EQ(listed(), (std::vector<int>{0, 1}));
    EXPECT_EQ(reg("Fields", "Current"), "1");
}

// A folder named logFile.txt makes appending to the log fail; each failed line is shown once
// through fake.errors while the field is still created.
TEST_F(FieldList, ALostLogLineIsShownButDoesNotUndoOrStopTheOperation)
{
    QDir().mkpath(install.file("logFile.txt")); // the log cannot be written
    model.LoadFieldList();
    model.NewField();
    EXPECT_EQ(listed(), (std::vector<int>{0, 1}));
    EXPECT_EQ(reg("Fields", "Current"), "1");
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].startsWith(QStringLiteral("Не удалось записать в журнал logFile.txt"))) << fake.errors[0].toStdString();

    // The deletion logs between hiding the field and choosing the next
    // current one: both still happen.
    model.DeleteField();
    EXPECT_EQ(listed(), (std::vector<int>{0}));
    EXPECT_EQ(reg("Fields", "Current"), "0");
    EXPECT_EQ(fake.errors.size(), 2u);
}

// Count is 6 but sections exist for 0 to 4, with 4 hidden, so rows hold fields 0 to 3; the current
// field 1 has SIZE, SQUARES and a track file that deletion must keep.
class Deletion : public FieldList {
protected:
    void SetUp() override
    {
        QStringList r = fields(6, 1);
        r << field(0, "Первое", "01.06.2026", "8:00:00") << field(1, "Второе", "02.06.2026", "8:00:00")
          << QStringLiteral("SIZE=120") << QStringLiteral("SQUARES=2") << field(2, "Третье", "03.06.2026", "8:00:00")
          << field(3, "Четвёртое", "04.06.2026", "8:00:00") << field(4, "Скрытое", "05.06.2026", "8:00:00", {}, "false");
        writeRegistry(r);
        install.write("_base/1/GBASE.txt", header());
        model.LoadFieldList();
    }
};

TEST_F(Deletion, HidesTheFieldAndMakesTheHighestVisibleFieldCurrent)
{
    ASSERT_EQ(model.fieldAt(model.currentRow()), 1);
    model.DeleteField();

    EXPECT_EQ(reg("1", "Visible"), "false");
    // The highest-numbered visible field, not the neighbour of the deleted one.
    EXPECT_EQ(reg("Fields", "Current"), "3");
    EXPECT_EQ(listed(), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(model.fieldAt(model.currentRow()), 3);
    // Only hidden: the section, the folder and the track stay; Count does not move.
    EXPECT_EQ(reg("1", "Name"), "Второе");
    EXPECT_EQ(reg("1", "SQUARES"), "2");
    EXPECT_TRUE(exists("_base/1/GBASE.txt"));
    EXPECT_EQ(reg("Fields", "Count"), "6");
    EXPECT_EQ(logMessages(), QStringList{"Удаление трека (Второе)"});
}

// Deleting 1 makes 3 current, deleting 3 makes 2 current, deleting 2 leaves 0; with one row left
// the fourth call writes and logs nothing.
TEST_F(Deletion, TheLastListedFieldCannotBeDeleted)
{
    model.DeleteField(); // 1
    model.DeleteField(); // 3
    model.DeleteField(); // 2
    ASSERT_EQ(listed(), std::vector<int>{0});
    const QByteArray before = registryBytes();

    model.DeleteField();

    EXPECT_EQ(registryBytes(), before);
    EXPECT_EQ(listed(), std::vector<int>{0});
    EXPECT_EQ(logMessages().size(), 3);
}

// A field is sent when Sync is at or after its start, both read as date and time; a field without
// Time starts at midnight, so 0:00:00 that day counts and 23:59:59 the day before does not.
TEST_F(FieldList, SentMarkComparesTheExportWithTheFieldsStart)
{
    struct Case {
        const char* what;
        QString date, time, sync;
        const char* sent;
    } cases[] = {
        {"never exported", "05.03.2026", "10:00:00", "", "0"},
        {"exported before the start", "05.03.2026", "10:00:00", "05.03.2026 9:59:59", "0"},
        {"exported at the start", "05.03.2026", "10:00:00", "05.03.2026 10:00:00", "1"},
        // Read as times, not compared as texts ("9:" sorts after "10:").
        {"exported later the same day", "05.03.2026", "9:00:00", "05.03.2026 10:00:00", "1"},
        {"exported days later", "05.03.2026", "23:00:00", "07.03.2026 1:00:00", "1"},
        {"default field without a start time", "05.03.2026", QString(), "05.03.2026 0:00:00", "1"},
        {"exported the day before a field without a time", "05.03.2026", QString(), "04.03.2026 23:59:59", "0"},
    };
    // One field per case, numbered in order, with Count equal to the number of cases.
    QStringList r = fields(int(std::size(cases)), 0);
    int n = 0;
    for (const Case& c : cases) {
        r << field(n, QString::fromUtf8(c.what), c.date, c.time, c.sync);
        // Worked long after the export: the mark still compares with the start.
        r << QStringLiteral("EndDate=01.01.2027") << QStringLiteral("EndTime=12:00:00");
        ++n;
    }
    writeRegistry(r);
    model.LoadFieldList();

    ASSERT_EQ(model.rowCount(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(model.cell(i, FieldListModel::ColSent), QString::fromLatin1(cases[i].sent)) << cases[i].what;
    EXPECT_TRUE(fake.errors.empty());
}

// "вчера" is no time and 31.02.2026 no date; both fields stay listed unmarked, one message names
// both, and field 3 stays current.
TEST_F(FieldList, UnreadableDatesNeitherHideFieldsNorStopTheLoad)
{
    QStringList r = fields(4, 3);
    r << field(0, "Хорошее", "01.06.2026", "8:00:00", "02.06.2026 8:00:00")
      << field(1, "Испорченное", "01.06.2026", "8:00:00", "вчера")
      << field(2, "Без даты", "31.02.2026", "8:00:00", "02.06.2026 8:00:00")
      << field(3, "Последнее", "01.06.2026", "8:00:00", "02.06.2026 8:00:00");
    writeRegistry(r);

    model.LoadFieldList();

    EXPECT_EQ(listed(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(model.cell(1, FieldListModel::ColSent), "0");
    EXPECT_EQ(model.cell(2, FieldListModel::ColSent), "0");
    EXPECT_EQ(model.cell(3, FieldListModel::ColSent), "1");
    EXPECT_EQ(model.SelectedRow(), 3);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains("Испорченное")) << fake.errors[0].toStdString();
    EXPECT_TRUE(fake.errors[0].contains("Без даты"));
    EXPECT_FALSE(fake.errors[0].contains("Хорошее"));

    // The same damage is told once, not at every reload.
    model.LoadFieldList();
    EXPECT_EQ(fake.errors.size(), 1u);
}

// "True", "1" and an empty text hide fields 1 to 3 as "false" would.
TEST_F(FieldList, OnlyTheExactTextTrueListsAField)
{
    QStringList r = fields(5, 0);
    r << field(0, "a", "01.06.2026", "8:00:00", {}, "true") << field(1, "b", "01.06.2026", "8:00:00", {}, "True")
      << field(2, "c", "01.06.2026", "8:00:00", {}, "1") << field(3, "d", "01.06.2026", "8:00:00", {}, "")
      << field(4, "e", "01.06.2026", "8:00:00", {}, "true");
    writeRegistry(r);
    model.LoadFieldList();
    EXPECT_EQ(listed(), (std::vector<int>{0, 4}));
}

// The walk tries numbers 0 to Count - 1, so file order does not matter and the section "[07]" is
// not taken for field 7; in the second registry Count 10 leaves field 10 out.
TEST_F(FieldList, WalksOnlyFieldsBelowCountInNumberOrder)
{
    // Sections out of order, a stray "07" and one at Count: none of these
    // change what a walk from 0 to Count - 1 lists. A huge Count costs nothing.
    QStringList r = fields(2000000000, 0);
    r << field(10, "десять", "01.06.2026", "8:00:00") << field(2, "два", "01.06.2026", "8:00:00")
      << QStringList{"[07]", "Name=лишнее", "Visible=true"} << field(0, "ноль", "01.06.2026", "8:00:00");
    writeRegistry(r);
    model.LoadFieldList();
    EXPECT_EQ(listed(), (std::vector<int>{0, 2, 10}));

    QStringList small = fields(10, 0);
    small << field(10, "за пределом", "01.06.2026", "8:00:00") << field(0, "ноль", "01.06.2026", "8:00:00");
    writeRegistry(small);
    model.LoadFieldList();
    EXPECT_EQ(listed(), std::vector<int>{0});
}

// Field 1 is hidden, field 9 absent and "abc" no number: each falls back to row 0.
TEST_F(FieldList, CurrentNamingAHiddenOrMissingFieldSelectsTheFirstRow)
{
    for (const char* current : {"1", "9", "abc"}) {
        QStringList r{"[Fields]", "Count=3", QStringLiteral("Current=") + current};
        r << field(0, "a", "01.06.2026", "8:00:00") << field(1, "b", "01.06.2026", "8:00:00", {}, "false")
          << field(2, "c", "01.06.2026", "8:00:00");
        writeRegistry(r);
        model.LoadFieldList();
        EXPECT_EQ(model.SelectedRow(), 0) << current;
        EXPECT_EQ(model.currentRow(), 0) << current;
    }
}

// Load rewrites Current to the selected row's field whenever the text differs: "03" selects field
// 3 yet is stored as "3", and every hidden, missing, unreadable or absent value becomes "1", the
// first listed field.
TEST_F(FieldList, TheSelectedRowsFieldIsWhatCurrentNames)
{
    // Fields 0 and 2 hidden: row 0 is field 1, row 1 is field 3.
    struct Case {
        const char* current; // nullptr: no Current key at all
        int row;
        const char* stored;
    } cases[] = {
        {"0", 0, "1"},   // hidden
        {"2", 0, "1"},   // hidden
        {"9", 0, "1"},   // no such field
        {"abc", 0, "1"}, // read as 0, which is hidden
        {"", 0, "1"},
        {nullptr, 0, "1"},
        {"03", 1, "3"},  // field 3 as a number, but the folder _base\03 as a text
        {"3", 1, "3"},
    };
    for (const Case& c : cases) {
        QStringList r{"[Fields]", "Count=4"};
        if (c.current)
            r << QStringLiteral("Current=") + c.current;
        r << field(0, "a", "01.06.2026", "8:00:00", {}, "false") << field(1, "b", "01.06.2026", "8:00:00")
          << field(2, "c", "01.06.2026", "8:00:00", {}, "false") << field(3, "d", "01.06.2026", "8:00:00");
        writeRegistry(r);
        const QByteArray before = registryBytes();
        model.LoadFieldList();
        const std::string what = c.current ? c.current : "<absent>";
        EXPECT_EQ(model.currentRow(), c.row) << what;
        EXPECT_EQ(reg("Fields", "Current"), c.stored) << what;
        EXPECT_EQ(model.fieldAt(model.currentRow()), QString::fromUtf8(c.stored).toInt()) << what;
        // Only when the text already equals the stored value must the file stay byte for byte the
        // same.
        if (c.current && QByteArray(c.current) == c.stored) {
            EXPECT_EQ(registryBytes(), before) << what; // nothing to mend: nothing written
        }
        // Nothing else in the registry changes.
        EXPECT_EQ(reg("0", "Visible"), "false") << what;
        EXPECT_EQ(reg("Fields", "Count"), "4") << what;
    }
    EXPECT_TRUE(fake.errors.empty());
}

// Current names the hidden field 1, so loading has to mend it; refuse places or removes a folder
// at the temporary copy's name.
class RefusedWrite : public FieldList {
protected:
    void SetUp() override { writeFourFieldsOneHidden(1); }
    void refuse(bool on) { refuseRegistryWrites(on); }
};

TEST_F(RefusedWrite, ACurrentThatCannotBeMendedAtLoadHighlightsNoRow)
{
    // Current names the hidden field 1 and row 0's field cannot be stored
    // in its place: no row is highlighted, and the refusal is shown.
    refuse(true);
    const QByteArray before = registryBytes();
    model.LoadFieldList();
    EXPECT_EQ(listed(), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(model.currentRow(), -1);
    EXPECT_EQ(registryBytes(), before);
    EXPECT_EQ(fake.errors, std::vector<QString>{registryRefusal()}); // in the calendar's words
    model.SelectNext(); // nothing highlighted to move from
    EXPECT_EQ(model.currentRow(), -1);
    EXPECT_EQ(registryBytes(), before);
}

// touchRow(1) selects field 2. While writes are refused each move throws IniWriteError and the
// highlight stays on row 1, so the grid never shows a field Current does not name; once writes
// work the move goes through.
TEST_F(RefusedWrite, ASelectionThatCannotBeStoredLeavesTheHighlightWhereItWas)
{
    model.LoadFieldList();
    model.touchRow(1);
    ASSERT_EQ(reg("Fields", "Current"), "2");
    refuse(true);
    EXPECT_THROW(model.touchRow(2), IniWriteError);
    EXPECT_EQ(model.currentRow(), 1);
    EXPECT_THROW(model.SelectPrevious(), IniWriteError);
    EXPECT_EQ(model.currentRow(), 1);
    EXPECT_THROW(model.SelectNext(), IniWriteError);
    EXPECT_EQ(model.currentRow(), 1);
    EXPECT_EQ(reg("Fields", "Current"), "2");
    refuse(false);
    model.SelectNext();
    EXPECT_EQ(model.currentRow(), 2);
    EXPECT_EQ(reg("Fields", "Current"), "3");
}

// Field 0 has no EndDate or EndTime, so its end cell repeats the start; field 1's joins its
// EndDate and EndTime.
TEST_F(FieldList, EndColumnsFallBackToTheStart)
{
    QStringList r = fields(2, 0);
    r << field(0, "новое", "01.06.2026", "8:00:00") << field(1, "в работе", "02.06.2026", "9:00:00")
      << "EndDate=03.06.2026" << "EndTime=17:45:10";
    writeRegistry(r);
    model.LoadFieldList();
    EXPECT_EQ(model.cell(0, FieldListModel::ColEnd), " 01.06.2026 8:00:00");
    EXPECT_EQ(model.cell(1, FieldListModel::ColStart), " 02.06.2026 9:00:00");
    EXPECT_EQ(model.cell(1, FieldListModel::ColEnd), " 03.06.2026 17:45:10");
    EXPECT_EQ(model.cell(1, FieldListModel::ColName), " в работе");
}

// Current 0 starts on row 0; rows hold fields 0, 2 and 3.
class Selection : public FieldList {
protected:
    void SetUp() override
    {
        writeFourFieldsOneHidden(0);
        model.LoadFieldList();
    }
};

TEST_F(Selection, MovesRowByRowAndStoresTheFieldNumber)
{
    model.SelectNext();
    EXPECT_EQ(model.currentRow(), 1);
    EXPECT_EQ(reg("Fields", "Current"), "2"); // the hidden field 1 is not a row
    model.SelectNext();
    EXPECT_EQ(reg("Fields", "Current"), "3");
    model.SelectPrevious();
    EXPECT_EQ(model.currentRow(), 1);
    EXPECT_EQ(reg("Fields", "Current"), "2");
}

// At the top nothing is written; at the bottom the registry is deleted first, so any write would
// recreate it.
TEST_F(Selection, AtTheEndsNothingMovesAndNothingIsWritten)
{
    const QByteArray before = registryBytes();
    model.SelectPrevious();
    EXPECT_EQ(model.currentRow(), 0);
    EXPECT_EQ(registryBytes(), before);

    model.touchRow(2);
    ASSERT_EQ(reg("Fields", "Current"), "3");
    QFile::remove(install.file("_base/base.ini"));
    model.SelectNext();
    EXPECT_EQ(model.currentRow(), 2);
    EXPECT_FALSE(exists("_base/base.ini")); // not even recreated
}

// touchRow writes only Current: a name changed by another writer reaches the cell only on reload.
// Row 7 lies outside the three rows and is ignored.
TEST_F(Selection, TouchingARowStoresItWithoutReloading)
{
    // Another program renames field 2 meanwhile: the list keeps what it showed.
    model.touchRow(1);
    EXPECT_EQ(reg("Fields", "Current"), "2");
    IniFile(install.file("_base/base.ini")).writeString(u"2", u"Name", "новое имя");
    model.touchRow(2);
    EXPECT_EQ(model.cell(1, FieldListModel::ColName), " c");
    EXPECT_EQ(reg("Fields", "Current"), "3");
    model.touchRow(7); // outside the list: nothing
    EXPECT_EQ(reg("Fields", "Current"), "3");
}

} // namespace
} // namespace kv::test
