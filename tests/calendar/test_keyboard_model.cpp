// The keyboard's table, cursor, colours and name, without a window.
#include "calendar/core/KeyboardModel.h"

#include <gtest/gtest.h>

using kv::calendar::KeyboardModel;
using kv::calendar::KeyColour;

namespace {

// Maps a cell to its key through keyAt; a negative index means the cell has no key and becomes
// "<empty>", so a caption comparison still works when a cursor ends up off the table.
QString captionAt(const KeyboardModel& m, int row, int col)
{
    const int k = m.keyAt(row, col);
    return k < 0 ? QStringLiteral("<empty>") : m.keys()[std::size_t(k)].caption;
}

TEST(KeyboardModel, KeyTableFollowsTheOrderOfTheKeysNotTheirPlaces)
{
    const KeyboardModel m;
    // Captions are listed in column order, so column c of a row is its c-th key. The blank at
    // column 5 of the last row is the space bar; "< X" follows the ten digits at column 10 and is
    // checked on its own below.
    const QString rows[] = {"1234567890", "ЙЦУКЕНГШЩЗХЪ", "ФЫВАПРОЛДЖЭ", "ЯЧСМИ ТЬБЮ"};
    // Keys sit on a pitch of 64 px: width 57 plus a 7 px gap. Row 1 column 11 is at 56 + 11 × 64 =
    // 760, and row 2 column 10 at 88 + 10 × 64 = 728. Rows are 61 px apart.
    const int firstX[] = {56, 56, 88, 56};
    const int y[] = {297, 358, 419, 480};
    int keys = 0;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const int k = m.keyAt(r, c);
            ASSERT_GE(k, 0) << r << "," << c;
            EXPECT_EQ(m.keys()[std::size_t(k)].caption, rows[r].mid(c, 1)) << r << "," << c;
            EXPECT_EQ(m.keys()[std::size_t(k)].y, y[r]);
            ++keys;
        }
        EXPECT_EQ(m.keys()[std::size_t(m.keyAt(r, 0))].x, firstX[r]);
    }
    EXPECT_EQ(captionAt(m, 0, 10), "< X");
    ++keys;
    // 10 + 12 + 11 + 10 = 43 character keys, plus the backspace key.
    EXPECT_EQ(int(m.keys().size()), keys); // 43 characters and "< X"
    EXPECT_EQ(keys, 44);

    // The wide keys and the keys after them.
    const auto& bs = m.keys()[std::size_t(m.keyAt(0, 10))];
    EXPECT_EQ(bs.x, 696);
    EXPECT_EQ(bs.width, 121);
    EXPECT_TRUE(bs.backspace);
    const auto& space = m.keys()[std::size_t(m.keyAt(3, 5))];
    EXPECT_EQ(space.x, 376);
    EXPECT_EQ(space.width, 185);
    // The space bar is 185 px wide, so the key after it is at 376 + 185 + 7 = 568 rather than 376
    // + 64.
    EXPECT_EQ(m.keys()[std::size_t(m.keyAt(3, 6))].x, 568); // "Т" right of the space bar
    EXPECT_EQ(m.keys()[std::size_t(m.keyAt(1, 11))].x, 760);
    EXPECT_EQ(m.keys()[std::size_t(m.keyAt(2, 10))].x, 728);
    EXPECT_EQ(m.keys()[std::size_t(m.keyAt(1, 0))].width, 57);
    EXPECT_EQ(m.keys()[std::size_t(m.keyAt(1, 0))].height, 54);

    // Cells past the end of each row and rows outside 0..3 have no key, and keyAt returns -1 for
    // them.
    for (auto [r, c] : {std::pair{0, 11}, {2, 11}, {3, 10}, {3, 11}, {-1, 0}, {4, 0}, {0, 12}})
        EXPECT_EQ(m.keyAt(r, c), -1) << r << "," << c;
}

TEST(KeyboardModel, CursorMovesOnlyOntoKeys)
{
    // Each case starts a fresh model at a cell and makes one step, given as column step then row
    // step. A vertical step keeps the column and leaves the cursor where it was if the target cell
    // has no key. A horizontal step stops at the row ends without wrapping.
    struct Case {
        int row, col;
        int colStep, rowStep;
        const char* expected;
    } cases[] = {
        {1, 11, 0, -1, "Ъ"}, // nothing above "Ъ"
        {1, 11, 0, 1, "Ъ"},  // nor below
        {3, 5, 0, -1, "Р"},  // from the space bar up
        {0, 10, 1, 0, "< X"}, // right from "< X" stays
        {0, 9, 0, 1, "З"},   // down from "0"
        {3, 9, 0, 1, "Ю"},   // down from the last row stays
        {0, 10, 0, 1, "Х"},  // "< X" down
        {2, 10, 0, 1, "Э"},  // row 3 has no column 10
        {1, 0, -1, 0, "Й"},  // no wrap at the left
        {1, 10, 1, 0, "Ъ"},
        {3, 4, 1, 0, " "},   // onto the space bar
        {3, 5, 1, 0, "Т"},
        {0, 0, 0, -1, "1"},
    };
    for (const Case& c : cases) {
        KeyboardModel m;
        m.CursorRow = c.row;
        m.CursorCol = c.col;
        m.MoveCursor(c.colStep, c.rowStep);
        EXPECT_EQ(captionAt(m, m.CursorRow, m.CursorCol), QString::fromUtf8(c.expected))
            << "from " << c.row << "," << c.col << " step " << c.colStep << "," << c.rowStep;
    }
}

// The cursor starts on "Н" at row 1, column 5. From "6" (row 0, column 5), five steps right pass
// columns 6 to 10 and reach "< X". Once the cursor leaves that key, it turns Gray rather than back
// to DarkGray.
TEST(KeyboardModel, CursorKeyIsGreenAndBackspaceLosesItsDarkGrayForGood)
{
    KeyboardModel m;
    const int n = m.keyByCaption("Н");
    const int bs = m.keyByCaption("< X");
    EXPECT_EQ(m.CursorRow, 1);
    EXPECT_EQ(m.CursorCol, 5);
    EXPECT_EQ(m.colour(n), KeyColour::Green);
    EXPECT_EQ(m.colour(bs), KeyColour::DarkGray);

    // Up to "6", right to "< X", then away again.
    m.MoveCursor(0, -1);
    EXPECT_EQ(m.colour(n), KeyColour::Gray);
    for (int i = 0; i < 5; ++i)
        m.MoveCursor(1, 0);
    EXPECT_EQ(m.cursorKey(), bs);
    EXPECT_EQ(m.colour(bs), KeyColour::Green);
    m.MoveCursor(-1, 0);
    EXPECT_EQ(m.colour(bs), KeyColour::Gray);

    // Only the key under the cursor is green.
    int green = 0;
    for (std::size_t k = 0; k < m.keys().size(); ++k)
        green += m.colour(int(k)) == KeyColour::Green;
    EXPECT_EQ(green, 1);
}

// beginPress turns the pressed key green and the cursor key gray. After endPress, no key is green,
// even the one under the cursor.
TEST(KeyboardModel, ATouchLeavesNoKeyGreen)
{
    KeyboardModel m;
    const int a = m.keyByCaption("А");
    m.beginPress(a);
    EXPECT_EQ(m.colour(m.cursorKey()), KeyColour::Gray);
    EXPECT_EQ(m.colour(a), KeyColour::Green);
    m.applyPress(a);
    m.endPress(a);
    for (std::size_t k = 0; k < m.keys().size(); ++k)
        EXPECT_NE(m.colour(int(k)), KeyColour::Green);
    EXPECT_EQ(m.name(), "А");
    EXPECT_EQ(m.CursorRow, 1); // the cursor keeps its cell
    EXPECT_EQ(m.CursorCol, 5);
}

TEST(KeyboardModel, NameGrowsToTwentySixCharactersAndShrinksToEmpty)
{
    KeyboardModel m;
    m.setName(QString(25, QChar(u'Ж')));
    // AppendKey returns false once the name holds 26 characters, and a space is refused the same
    // way.
    EXPECT_TRUE(m.AppendKey("Я"));
    EXPECT_EQ(m.name().size(), 26);
    EXPECT_FALSE(m.AppendKey("Я"));
    EXPECT_FALSE(m.AppendKey(" "));
    EXPECT_EQ(m.name().size(), 26);
    EXPECT_TRUE(m.name().endsWith("Я"));

    m.setName("Б");
    const int bs = m.keyByCaption("< X");
    m.applyPress(bs);
    EXPECT_EQ(m.name(), "");
    // The backspace key drops one character, and does nothing on an empty name.
    m.applyPress(bs); // nothing left to drop
    EXPECT_EQ(m.name(), "");
    m.applyPress(m.keyByCaption(" "));
    EXPECT_EQ(m.name(), " ");
}

} // namespace
