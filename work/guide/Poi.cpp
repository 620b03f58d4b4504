#include "Poi.h"

#include "common/IniFile.h"
#include "work/core/ViewTable.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>

namespace kv::work {
namespace {

// Section names that are a point index as AppendPoi writes them ("0", "17",
// never "017" or "+3"), ascending.
std::vector<int> pointSections(const IniDocument& doc)
{
    std::vector<int> out;
    for (const QString& name : doc.sectionNames()) {
        bool ok = false;
        const int v = name.toInt(&ok);
        if (ok && v >= 0 && QString::number(v) == name)
            out.push_back(v);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

QString poiName(const QString& kind, int index)
{
    if (kind == QLatin1String("A") || kind == QLatin1String("B"))
        return kind;
    return QString::number(qint64(index) + 1);
}

void LoadPois(const QString& path, PoiList& aPOI)
{
    if (!QFileInfo::exists(path))
        return;
    const IniDocument doc = IniFile(path).load();
    const int n = doc.readInteger(u"POIs", u"COUNT", 0);
    if (n <= 0)
        return;
    aPOI.clear();
    // Sections 0 .. n-1 in order; one that is missing reads ACTIVE false and
    // is skipped, so walking only the sections present gives the same list.
    for (const int i : pointSections(doc)) {
        if (i >= n)
            break;
        const QString s = QString::number(i);
        if (!doc.readBool(s, u"ACTIVE", false))
            continue;
        TPOI p;
        p.ACTIVE = true;
        p.NAME = doc.readString(s, u"NAME", QString());
        p.NOTE = doc.readString(s, u"NOTE", QString());
        p.DATE = doc.readString(s, u"DATE", QString());
        p.TIME = doc.readString(s, u"TIME", QString());
        p.LAT = doc.readFloat(s, u"LAT", 0);
        p.LONG = doc.readFloat(s, u"LONG", 0);
        p.HEIGHT = doc.readFloat(s, u"HEIGHT", 0);
        p.UTM_X = doc.readFloat(s, u"UTM_X", 0);
        p.UTM_Y = doc.readFloat(s, u"UTM_Y", 0);
        p.TYPE = doc.readString(s, u"TYPE", QString());
        aPOI.push_back(std::move(p));
    }
}

std::optional<int> AppendPoi(const QString& path, const QString& kind, const ViewTable& aView)
{
    const IniFile file(path);
    IniDocument doc = file.load();
    int i = doc.readInteger(u"POIs", u"COUNT", 0);
    if (i < 0) {
        // A COUNT below 0 (edited by hand) would put the point under a
        // number no loader reads, or over an existing point: take the number
        // after the highest point in the file instead.
        const std::vector<int> present = pointSections(doc);
        i = present.empty() ? 0 : present.back() + 1;
    }
    if (i == INT_MAX)
        return std::nullopt;
    const QString s = QString::number(i);
    doc.writeBool(s, u"ACTIVE", true);
    doc.writeString(s, u"NAME", poiName(kind, i));
    doc.writeString(s, u"NOTE", QString::number(i + 1));
    doc.writeString(s, u"DATE", aView[view::DATE].Text);
    doc.writeString(s, u"TIME", aView[view::TIME].Text);
    doc.writeFloat(s, u"LAT", aView[view::LAT].Value);
    doc.writeFloat(s, u"LONG", aView[view::LONG].Value);
    doc.writeFloat(s, u"HEIGHT", aView[view::HEIGHT].Value);
    doc.writeFloat(s, u"UTM_X", aView[view::UTM_X].Value);
    doc.writeFloat(s, u"UTM_Y", aView[view::UTM_Y].Value);
    doc.writeString(s, u"TYPE", kind);
    // COUNT is raised once the section is complete (one atomic write).
    doc.writeInteger(u"POIs", u"COUNT", i + 1);
    file.save(doc);
    return i;
}

} // namespace kv::work
