/*
 * Reads Settings.ini into PreviewSettings and loads the registry's current field: its name, the
 * map scale last used for it, and its GBASE.txt track with per-record values. load fills every
 * member in one pass and reports the outcome as a Load value. readout then turns one loaded record
 * into the tile texts, so it needs load to have returned Ok and an index below count().
 */
#include "PreviewField.h"

#include "common/DateForm.h"
#include "common/IniFile.h"
#include "common/InstallPath.h"
#include "common/NumberForm.h"
#include "work/core/FieldRegistry.h"
#include "work/map/MapZoom.h"

#include <cmath>

namespace kv::preview {

PreviewSettings readPreviewSettings(const QString& installDir)
{
    const IniDocument ini = IniFile(installPath(installDir, u"\\Settings.ini")).load();
    PreviewSettings s;
    // The setting is kept as a percentage: 100 gives 1.0 and 85 gives 0.85.
    s.WidthK = ini.readInteger(u"Settings", u"WidthK", 100) / 100.0;
    s.TimeShift = ini.readInteger(u"Settings", u"TimeShift", 0);
    s.BigButtons = ini.readBool(u"Settings", u"BigButtons", false);
    s.MinSpeed = ini.readInteger(u"Functions", u"MIN_SPEED", 0);
    s.MaxSpeed = ini.readInteger(u"Functions", u"MAX_SPEED", 0);
    s.FuncSquare = ini.readInteger(u"Functions", u"SQUARE", 0);
    s.CourseLine = ini.readBool(u"Functions", u"COURSE_LINE", false);
    return s;
}

PreviewField::Load PreviewField::load(const QString& installDir, const PreviewSettings& settings,
                                      const work::TrackProgressFn& progress)
{
    const work::FieldRegistry registry(installDir);
    const IniDocument doc = IniFile(registry.path()).load();
    field_ = work::FieldRegistry::currentField(doc);
    const QString section = QString::number(field_);
    name_ = doc.readString(section, u"Name", QString());
    // The scale the field was last worked at, when it is one of the map's steps.
    const double zoom = doc.readFloat(section, u"ZOOM", 4.0);
    zoom_ = 4.0;
    // Doubling a double from kMinZoom is exact, so the equality test matches a stored step; any
    // other stored value, or a missing key, leaves 4.0.
    for (double z = work::kMinZoom; z <= work::kMaxZoom; z *= 2)
        if (z == zoom)
            zoom_ = z;
    trackPath_ = registry.fieldDir(field_) + QStringLiteral("GBASE.txt");

    const work::TrackReadResult r
        = work::ReadTrack(trackPath_, settings.WidthK, 0, track_, progress, 20, &values_);
    count_ = r.records;
    skipped_ = r.skipped;
    // A missing file is reported before anything else. With no records, a failed read gives
    // ReadError and a clean read gives Empty; records read despite an error still give Ok.
    if (!r.fileFound)
        return Load::NoTrack;
    if (count_ == 0)
        return r.readError ? Load::ReadError : Load::Empty;
    return Load::Ok;
}

namespace {

QString recorded(double v)
{
    // A NaN value becomes empty text rather than a number.
    return std::isnan(v) ? QString() : formatGeneral(v);
}

} // namespace

PointReadout PreviewField::readout(std::size_t i, int timeShift) const
{
    const work::TGBASE& p = track_[i];
    // TimeShift hours are added to the receiver's time, so with a shift of 3 a record at 09:15:00
    // reads 12:15:00.
    const QDateTime local = addHours(work::trackTimeToDateTime(p.Time), timeShift);
    const work::TrackRecordValues& v = values_[i];
    // Date and time in the form of the work screen's tiles.
    return {local.toString(QStringLiteral("dd.MM.yy")), local.toString(QStringLiteral("hh:mm:ss")),
            formatGeneral(p.Speed), recorded(v.PATH), recorded(v.AREA)};
}

} // namespace kv::preview
