#pragma once
// The field registry _base\base.ini as the calendar uses it. Every operation
// reads the file, changes what it must and writes it back at once; nothing is
// cached between operations, so the field-work program's latest totals and
// choices are always seen.
#include "common/IniFile.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace kv::calendar {

// One listed field, as a row of the list shows it.
struct FieldRow {
    int number = 0;
    QString date, time;       // start of the field
    QString endDate, endTime; // last processing; the start when never worked
    QString name;
    bool sent = false;        // exported at or after its start
};

struct FieldListing {
    std::vector<FieldRow> rows;  // visible fields, ascending number
    int selectedRow = 0;         // row of [Fields] Current; 0 when that field is not listed
    std::vector<int> unreadable; // listed fields whose Sync or start is not a date and time
    // Not empty when [Fields] Current named no listed field and the field of
    // row selectedRow could not be stored in its place: the refusal.
    QString currentNotStored;
};

class FieldRegistry {
public:
    // Creates _base and, when [Fields] Count is missing or empty, the default
    // field 0 with its folder; then lists the visible fields. When
    // [Fields] Current does not name a listed field (hidden, missing, not
    // a field number), the first row is selected and its field stored as
    // Current, so the row shown selected is the field every operation and
    // the field-work program use.
    FieldListing loadList() const;
    // Makes field number Count (folder and section) and makes it current.
    // Returns its number.
    int createField() const;
    void setCurrent(int number) const;
    // Hides a field (its section, folder and files stay) and makes the
    // highest-numbered visible field current. Returns the field's name.
    QString hideField(int number) const;
    // Names the current field; returns its name before. An unchanged name
    // is not written (nothing to store, nothing a full disk could refuse).
    QString renameCurrent(const QString& name) const;

    // [Fields] Current, 0 when missing or not a number: never its raw text,
    // which could name a folder outside _base.
    int currentNumber() const;

    IniDocument load() const;

    // Field sections that exist in doc with a number below count, ascending.
    // Walking these gives what walking 0 to count - 1 gives, but a damaged
    // Count cannot make the walk endless.
    static std::vector<int> fieldNumbers(const IniDocument& doc, int count);
    static bool isVisible(const IniDocument& doc, int number);
};

// "dd.mm.yyyy h:mm:ss", or a date alone meaning its midnight.
std::optional<QDateTime> parseStamp(QStringView text);

// The sent mark: sync is not empty and at or after date + " " + time.
// nullopt when sync is not empty but it or the start cannot be read.
std::optional<bool> isSent(QStringView sync, QStringView date, QStringView time);

} // namespace kv::calendar
