/*
 * Builds the on-screen keyboard's keys from four rows of captions, placed left to right, and
 * records each key's index in table_ so the cursor can move by cell. colours_ runs parallel to
 * keys_, and the cursor key is painted green. A press turns the cursor key gray, flashes the
 * pressed key and then edits name_.
 */
#include "KeyboardModel.h"

namespace kv::calendar {
namespace {

struct RowLayout {
    int y;
    int firstX;
    const char16_t* captions; // one character per key; '\b' is "< X"
};

} // namespace

KeyboardModel::KeyboardModel()
{
    // Cells past a row's last key keep -1, which keyAt reports as empty.
    for (auto& r : table_)
        r.fill(-1);
    // Keys follow at a pitch of 64 px; the wide keys push those after them.
    const RowLayout rows[kRows] = {
        {297, 56, u"1234567890\b"},
        {358, 56, u"ЙЦУКЕНГШЩЗХЪ"},
        {419, 88, u"ФЫВАПРОЛДЖЭ"},
        {480, 56, u"ЯЧСМИ ТЬБЮ"},
    };
    for (int r = 0; r < kRows; ++r) {
        int x = rows[r].firstX;
        const std::u16string_view caps(rows[r].captions);
        for (int c = 0; c < int(caps.size()); ++c) {
            KeyDef k;
            k.row = r;
            k.col = c;
            k.x = x;
            k.y = rows[r].y;
            if (caps[std::size_t(c)] == u'\b') {
                k.caption = QStringLiteral("< X");
                k.backspace = true;
                k.width = 121;
            } else {
                k.caption = QString(QChar(caps[std::size_t(c)]));
                if (k.caption == QLatin1String(" "))
                    k.width = 185;
            }
            // With the default width of 57 and a gap of 7 the next key starts 64 px on: row 0 puts
            // "1" at 56 and "2" at 120.
            x += k.width + 7;
            // Rows hold 11, 12, 11 and 10 keys, so only row 1 fills all twelve columns.
            table_[std::size_t(r)][std::size_t(c)] = int(keys_.size());
            keys_.push_back(k);
        }
    }
    colours_.assign(keys_.size(), KeyColour::Gray);
    colours_[std::size_t(keyByCaption(QStringLiteral("< X")))] = KeyColour::DarkGray;
    paintCursor();
}

int KeyboardModel::keyAt(int row, int col) const
{
    if (row < 0 || row >= kRows || col < 0 || col >= kCols)
        return -1;
    return table_[std::size_t(row)][std::size_t(col)];
}

int KeyboardModel::keyByCaption(const QString& caption) const
{
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i].caption == caption)
            return int(i);
    return -1;
}

void KeyboardModel::paintCursor()
{
    const int k = cursorKey();
    if (k >= 0)
        colours_[std::size_t(k)] = KeyColour::Green;
}

void KeyboardModel::MoveCursor(int colStep, int rowStep)
{
    if (cursorKey() >= 0)
        colours_[std::size_t(cursorKey())] = KeyColour::Gray;
    // Rows move before columns; a step onto an empty cell is dropped, so from "Ъ" at (1, 11) a
    // step down stays put.
    if (rowStep != 0 && keyAt(CursorRow + rowStep, CursorCol) >= 0)
        CursorRow += rowStep;
    if (colStep != 0 && keyAt(CursorRow, CursorCol + colStep) >= 0)
        CursorCol += colStep;
    paintCursor();
}

void KeyboardModel::beginPress(int key)
{
    if (cursorKey() >= 0)
        colours_[std::size_t(cursorKey())] = KeyColour::Gray;
    // key must be a valid index into keys_.
    colours_[std::size_t(key)] = KeyColour::Green;
}

void KeyboardModel::applyPress(int key)
{
    if (keys_[std::size_t(key)].backspace)
        backspace();
    else
        AppendKey(keys_[std::size_t(key)].caption);
}

void KeyboardModel::endPress(int key)
{
    colours_[std::size_t(key)] = KeyColour::Gray;
}

bool KeyboardModel::AppendKey(const QString& caption)
{
    if (name_.size() > kMaxName - 1)
        return false;
    name_ += caption;
    return true;
}

void KeyboardModel::backspace()
{
    if (!name_.isEmpty())
        name_.chop(1);
}

} // namespace kv::calendar
