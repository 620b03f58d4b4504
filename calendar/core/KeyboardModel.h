#pragma once
// The on-screen keyboard without its widgets: the key panels and their
// places, the cursor table KeyTable, the key colours and the name being
// edited. The screen paints what this says and does the 200 ms flash.
#include <QString>
#include <array>
#include <vector>

namespace kv::calendar {

enum class KeyColour { Gray, Green, DarkGray };

struct KeyDef {
    QString caption;  // the text a character press appends (" " for the space bar)
    int x = 0, y = 0; // pixels, on the keyboard form
    int width = 57, height = 54;
    int row = 0, col = 0; // cell of KeyTable
    bool backspace = false; // "< X"
};

class KeyboardModel {
public:
    static constexpr int kRows = 4;
    static constexpr int kCols = 12;
    static constexpr int kMaxName = 26; // characters

    KeyboardModel();

    const std::vector<KeyDef>& keys() const { return keys_; }
    // KeyTable: the key in cursor cell (row, col), or -1 for an empty cell.
    int keyAt(int row, int col) const;
    int keyByCaption(const QString& caption) const; // -1 when none

    int CursorRow = 1;
    int CursorCol = 5; // "Н" at start
    int cursorKey() const { return keyAt(CursorRow, CursorCol); }

    KeyColour colour(int key) const { return colours_[std::size_t(key)]; }

    // Cursor keys 2 to 5: one step, never onto an empty cell or past an edge.
    void MoveCursor(int colStep, int rowStep);
    void paintCursor(); // the key under the cursor green

    // A touch or key 6, in the steps the screen shows between paints:
    void beginPress(int key); // cursor key gray, pressed key green
    void applyPress(int key); // AppendKey or drop the last character
    void endPress(int key);   // pressed key gray (after the 200 ms flash)

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    // Appends while the name has at most 25 characters, so it can reach 26.
    bool AppendKey(const QString& caption);
    void backspace();

private:
    std::vector<KeyDef> keys_;
    std::vector<KeyColour> colours_;
    std::array<std::array<int, kCols>, kRows> table_{};
    QString name_;
};

} // namespace kv::calendar
