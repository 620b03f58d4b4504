/*
 * Reads and writes the field registry file, one section per field number. Each call loads the
 * whole document through file_ and then reads keys or edits them. The bool writers pass their
 * edits to writeKeys, which replaces the file whole and records errno in lastError_. LoadSaves is
 * the start-up path: it makes the folders, clears leftover copies, seeds field 0 when the registry
 * has no Count, and then returns the current field's folder and totals.
 */
#include "FieldRegistry.h"

#include "common/DateForm.h"
#include "common/FieldFiles.h"
#include "common/FileSync.h"
#include "common/InstallPath.h"
#include "common/NumberForm.h"


#include <algorithm>
#include <cerrno>

namespace kv::work {

FieldRegistry::FieldRegistry(const QString& installDir)
    : baseDir_(installPath(installDir, u"\\_base"))
    , file_(installPath(installDir, u"\\_base\\base.ini"))
{
}

int FieldRegistry::currentField(const IniDocument& registry)
{
    // A Current that currentFieldNumber rejects or cannot find becomes field 0.
    return currentFieldNumber(registry).value_or(0);
}

QString FieldRegistry::fieldDir(int field) const
{
    // For field 3 this gives baseDir_ followed by "/3/".
    return baseDir_ + QLatin1Char('/') + QString::number(field) + QLatin1Char('/');
}

FieldRegistry::Saves FieldRegistry::LoadSaves(const QDate& today)
{
    // Folders made here are named durably: a cut must not take away a field
    // whose registry entry survived.
    makeFoldersDurably(baseDir_);
    // Copies of the registry a killed writer left (a power cut in the middle
    // of a save) go now, not at some later save.
    removeStaleTemporaries(file_.path());
    IniDocument doc = file_.load();
    Saves s;
    // An empty or missing Count means there is no registry yet. Field 0 is seeded with zero
    // totals, is visible and is dated today.
    if (doc.readString(u"Fields", u"Count", QString()).isEmpty()) {
        doc.writeString(u"Fields", u"Count", QStringLiteral("1"));
        doc.writeString(u"Fields", u"Current", QStringLiteral("0"));
        doc.writeString(u"0", u"Name", QStringLiteral("Поле"));
        doc.writeString(u"0", u"Date", formatDate(today));
        doc.writeString(u"0", u"Put", QStringLiteral("0"));
        doc.writeString(u"0", u"Ploshad", QStringLiteral("0"));
        doc.writeString(u"0", u"Visible", QStringLiteral("true"));
        // A registry that cannot be written (a read-only folder, a full
        // disk) still gives the default field for this run.
        if (!writeFileAtomically(file_.path(), doc.serialize()))
            s.writeError = errno != 0 ? errno : EIO;
        // Field 0's folder is made even when the registry write failed, because the run goes on
        // with field 0.
        makeFoldersDurably(fieldDir(0));
    }
    // A freshly seeded document has Current "0", so this gives 0 and the folder made above.
    s.field = currentField(doc);
    s.FieldDir = fieldDir(s.field);
    makeFoldersDurably(s.FieldDir);
    const QString section = QString::number(s.field);
    s.Put = doc.readInteger(section, u"Put", 0);
    s.Ploshad = doc.readFloat(section, u"Ploshad", 0);
    return s;
}

int FieldRegistry::FieldNumber() const
{
    return currentField(file_.load());
}

double FieldRegistry::Zoom(int field) const
{
    return file_.readFloat(QString::number(field), u"ZOOM", 4.0);
}

template <typename Edit>
bool FieldRegistry::writeKeys(Edit&& edit, Durability durability)
{
    IniDocument doc = file_.load();
    edit(doc);
    // The edit runs on a freshly loaded document, so keys written by other calls since the last
    // load are kept.
    if (writeFileAtomically(file_.path(), doc.serialize(), durability)) {
        lastError_ = 0;
        return true;
    }
    // A failure that leaves errno at 0 still reports EIO, so a nonzero lastError_ always marks a
    // refused write.
    lastError_ = errno != 0 ? errno : EIO;
    return false;
}

bool FieldRegistry::writeStationary(int field, int spray, int zoom)
{
    const QString section = QString::number(field);
    // The lambda captures section by reference; writeKeys calls it at once, while section is still
    // alive.
    return writeKeys([&](IniDocument& d) {
        d.writeInteger(section, u"Spray", spray);
        d.writeInteger(section, u"ZOOM", zoom);
    }, Durability::Relaxed); // ten a second: see Durability
}

bool FieldRegistry::writeStoredPoint(int field, const StoredPointTotals& t)
{
    const QString section = QString::number(field);
    return writeKeys([&](IniDocument& d) {
        d.writeInteger(section, u"Put", t.Put);
        d.writeFloat(section, u"Ploshad", t.Ploshad);
        d.writeInteger(section, u"Spray", t.Spray);
        d.writeInteger(section, u"Zone", t.Zone);
        d.writeInteger(section, u"SIZE", t.Size);
        d.writeFloat(section, u"ZOOM", t.Zoom);
        // With no End, the EndDate and EndTime already in the section stay as they were.
        if (t.End) {
            d.writeString(section, u"EndDate", formatDate(t.End->date()));
            d.writeString(section, u"EndTime", formatTime(t.End->time()));
        }
    }, Durability::Relaxed);
}

bool FieldRegistry::writeSpray(int field, int spray, std::optional<int> size)
{
    const QString section = QString::number(field);
    return writeKeys([&](IniDocument& d) {
        d.writeInteger(section, u"Spray", spray);
        // With no size, the SIZE already in the section stays unchanged.
        if (size)
            d.writeInteger(section, u"SIZE", *size);
    }, Durability::Immediate);
}

bool FieldRegistry::writeSize(int field, int size)
{
    const QString section = QString::number(field);
    return writeKeys([&](IniDocument& d) { d.writeInteger(section, u"SIZE", size); }, Durability::Relaxed);
}

int FieldRegistry::Size(int field) const
{
    // The default -1 tells a field with no SIZE key apart from one whose SIZE is 0.
    return file_.readInteger(QString::number(field), u"SIZE", -1);
}

void FieldRegistry::writeSquares(int field, int number)
{
    // This does not go through writeKeys, so it leaves lastError_ unchanged.
    file_.writeInteger(QString::number(field), u"SQUARES", number);
}

int FieldRegistry::Squares(int field) const
{
    // A negative SQUARES is clamped, so -2 reads as 0.
    return std::max(0, file_.readInteger(QString::number(field), u"SQUARES", 0));
}

} // namespace kv::work
