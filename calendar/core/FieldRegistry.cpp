/*
 * Keeps the field registry file for the calendar: each public operation loads the whole file,
 * edits the document and saves it straight away. loadList seeds a default field when Count is
 * missing. It walks the numeric sections found by fieldNumbers and builds a row for each visible
 * one, with its sent mark from isSent. It rewrites Current when Current does not spell the
 * selected row's number. parseStamp and isSent compare the Sync stamp with the field's start.
 */
#include "FieldRegistry.h"

#include "CalendarPaths.h"
#include "DiskErrors.h"
#include "common/DateForm.h"
#include "common/FieldFiles.h"
#include "common/Platform.h"

#include <algorithm>

namespace kv::calendar {
namespace {

const QString kFields = QStringLiteral("Fields");
const QString kCount = QStringLiteral("Count");
const QString kCurrent = QStringLiteral("Current");

// The decimal spelling, the only one fieldNumbers accepts as a field section.
QString section(int number) { return QString::number(number); }

IniFile registry() { return IniFile(registryPath()); }

} // namespace

IniDocument FieldRegistry::load() const
{
    return registry().load();
}

std::vector<int> FieldRegistry::fieldNumbers(const IniDocument& doc, int count)
{
    std::vector<int> numbers;
    for (const QString& name : doc.sectionNames()) {
        bool ok = false;
        const int n = name.toInt(&ok);
        // Only the spelling the programs write ("7", not "07" or "+7") names field 7.
        if (ok && n >= 0 && n < count && QString::number(n) == name)
            numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    // Sorting and dropping repeats lists each field once, in ascending order.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

bool FieldRegistry::isVisible(const IniDocument& doc, int number)
{
    // Text, compared as text: "True" or "1" do not list a field.
    return doc.readString(section(number), u"Visible", QString()) == QLatin1String("true");
}

FieldListing FieldRegistry::loadList() const
{
    ensureDir(baseDir());
    const IniFile file = registry();
    IniDocument doc = file.load();

    // Only a missing or empty Count seeds field 0; other sections already in the file are kept.
    // Field 0 gets no Time, so its start reads as its date alone.
    if (doc.readString(kFields, kCount, QString()).isEmpty()) {
        doc.writeString(kFields, kCount, QStringLiteral("1"));
        doc.writeString(kFields, kCurrent, QStringLiteral("0"));
        doc.writeString(u"0", u"Name", QStringLiteral("Поле"));
        doc.writeString(u"0", u"Date", formatDate(platform().today()));
        doc.writeString(u"0", u"Put", QStringLiteral("0"));
        doc.writeString(u"0", u"Ploshad", QStringLiteral("0"));
        doc.writeString(u"0", u"Visible", QStringLiteral("true"));
        file.save(doc);
        ensureDir(fieldDir(0));
    }

    FieldListing out;
    const int count = doc.readInteger(kFields, kCount, 0);
    const int current = currentFieldNumber(doc).value_or(0);
    for (const int n : fieldNumbers(doc, count)) {
        if (!isVisible(doc, n))
            continue;
        const QString s = section(n);
        FieldRow row;
        row.number = n;
        row.date = doc.readString(s, u"Date", QString());
        row.time = doc.readString(s, u"Time", QString());
        row.endDate = doc.readString(s, u"EndDate", row.date);
        row.endTime = doc.readString(s, u"EndTime", row.time);
        row.name = doc.readString(s, u"Name", QString());
        const QString sync = doc.readString(s, u"Sync", QString());
        const std::optional<bool> sent = isSent(sync, row.date, row.time);
        // An unreadable date must not hide this field or the ones after it:
        // it is listed without the mark and the caller tells the operator.
        if (!sent)
            out.unreadable.push_back(n);
        row.sent = sent.value_or(false);
        if (n == current)
            out.selectedRow = int(out.rows.size());
        out.rows.push_back(std::move(row));
    }

    // Current is read as text by some (the field-work program makes its
    // folder of it) and as a number by others: only the number's own
    // spelling names the selected field for all of them.
    if (!out.rows.empty()) {
        const QString selected = QString::number(out.rows[std::size_t(out.selectedRow)].number);
        // Written only when the stored text differs: a Current of "07" for field 7 is rewritten as
        // "7", while an already matching Current causes no write.
        if (doc.value(kFields, kCurrent) != selected) {
            doc.writeString(kFields, kCurrent, selected);
            try {
                file.save(doc);
            } catch (const IniWriteError& e) {
                out.currentNotStored = errorText(e);
            }
        }
    }
    return out;
}

int FieldRegistry::createField() const
{
    ensureDir(baseDir());
    const IniFile file = registry();
    IniDocument doc = file.load();
    // Count is the next number: with Count 5 the new field is 5, Count becomes 6 and Current 5.
    int n = doc.readInteger(kFields, kCount, 0);
    // A damaged, negative Count: the first number no field has, never a
    // negative one (a field number is read as one that is not negative) and
    // never one already taken.
    if (n < 0) {
        n = 0;
        // For example Count -3 with sections 0 and 1 present gives field 2.
        while (doc.hasSection(section(n)))
            ++n;
    }
    ensureDir(fieldDir(n));
    const QDateTime now = platform().now();
    const QString s = section(n);
    doc.writeString(s, u"Name", QStringLiteral("ПОЛЕ"));
    doc.writeString(s, u"Date", formatDate(now.date()));
    doc.writeString(s, u"Time", formatTime(now.time()));
    doc.writeString(s, u"Put", QStringLiteral("0"));
    doc.writeString(s, u"Ploshad", QStringLiteral("0"));
    doc.writeString(s, u"Visible", QStringLiteral("true"));
    // An empty Sync makes isSent report the field as not sent.
    doc.writeString(s, u"Sync", QString());
    doc.writeInteger(kFields, kCount, n + 1);
    doc.writeInteger(kFields, kCurrent, n);
    file.save(doc);
    return n;
}

void FieldRegistry::setCurrent(int number) const
{
    registry().writeInteger(kFields, kCurrent, number);
}

QString FieldRegistry::hideField(int number) const
{
    const IniFile file = registry();
    IniDocument doc = file.load();
    doc.writeString(section(number), u"Visible", QStringLiteral("false"));
    const QString name = doc.readString(section(number), u"Name", QString());
    const int count = doc.readInteger(kFields, kCount, 0);
    const std::vector<int> numbers = fieldNumbers(doc, count);
    // Walks from the highest number down; the field just hidden no longer counts as visible. When
    // no field is visible, Current keeps its value.
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it)
        if (isVisible(doc, *it)) {
            doc.writeInteger(kFields, kCurrent, *it);
            break;
        }
    file.save(doc);
    return name;
}

QString FieldRegistry::renameCurrent(const QString& name) const
{
    const IniFile file = registry();
    IniDocument doc = file.load();
    const int n = currentFieldNumber(doc).value_or(0);
    const std::optional<QString> before = doc.value(section(n), u"Name");
    // A missing Name compares unequal, so the name is written and an empty string returned.
    if (before == name)
        return name;
    doc.writeString(section(n), u"Name", name);
    file.save(doc);
    return before.value_or(QString());
}

int FieldRegistry::currentNumber() const
{
    return currentFieldNumber(registry().load()).value_or(0);
}

std::optional<QDateTime> parseStamp(QStringView text)
{
    const QStringView t = text.trimmed();
    // Outer whitespace was trimmed first, so the first inner blank splits date from time; the time
    // part is trimmed again, so several blanks between them still parse.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        const auto d = parseDate(t);
        if (!d)
            return std::nullopt;
        return QDateTime(*d, QTime(0, 0), Qt::UTC);
    }
    return parseDateTime(t.left(blank), t.mid(blank + 1).trimmed());
}

std::optional<bool> isSent(QStringView sync, QStringView date, QStringView time)
{
    // A blank Sync means not sent, never unreadable.
    if (sync.trimmed().isEmpty())
        return false;
    const auto sent = parseStamp(sync);
    // With an empty time the text ends in a blank that parseStamp trims, so a start with no Time,
    // as field 0's, counts from its date's midnight.
    const QString start = date.toString() + QLatin1Char(' ') + time.toString();
    const auto started = parseStamp(start);
    if (!sent || !started)
        return std::nullopt;
    // A Sync equal to the start counts as sent.
    return *sent >= *started;
}

} // namespace kv::calendar
