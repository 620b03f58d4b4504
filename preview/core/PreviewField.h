#pragma once
// The field the track preview shows: the registry's current field, its
// track read the way the field-work program reads it at start-up, and the
// settings that shape its map. Reading only: the preview writes nothing of
// the field, the registry or the settings.
#include "work/core/TrackFile.h"
#include "work/core/TrackStore.h"

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <vector>

namespace kv::preview {

// What the preview takes from Settings.ini, with the field-work program's
// defaults.
struct PreviewSettings {
    double WidthK = 1.0;    // [Settings] WidthK / 100: painted share of the width
    int TimeShift = 0;      // [Settings] TimeShift, hours added to the receiver's time
    bool BigButtons = false;
    int MinSpeed = 0;       // [Functions] MIN_SPEED, km/h
    int MaxSpeed = 0;       // [Functions] MAX_SPEED, km/h
    int FuncSquare = 0;     // [Functions] SQUARE: measurement outlines drawn
    bool CourseLine = false; // [Functions] COURSE_LINE
};

PreviewSettings readPreviewSettings(const QString& installDir);

// The texts shown for one point of the track.
struct PointReadout {
    QString date;  // dd.mm.yy, local (receiver time + TimeShift)
    QString time;  // hh:mm:ss, local
    QString speed; // km/h, as recorded
    QString path;  // metres, as recorded
    QString area;  // hectares, as recorded
};

class PreviewField {
public:
    enum class Load { Ok, NoTrack, Empty, ReadError };

    // Reads the current field of the installation folder installDir.
    Load load(const QString& installDir, const PreviewSettings& settings,
              const work::TrackProgressFn& progress = {});

    int field() const { return field_; }
    const QString& name() const { return name_; }
    const QString& trackPath() const { return trackPath_; }
    double zoom() const { return zoom_; }
    std::size_t count() const { return count_; }
    std::size_t skipped() const { return skipped_; }
    const work::TrackStore& track() const { return track_; }
    const work::TGBASE& point(std::size_t i) const { return track_[i]; }
    const work::TrackRecordValues& values(std::size_t i) const { return values_[i]; }

    PointReadout readout(std::size_t i, int timeShift) const;

private:
    int field_ = 0;
    QString name_;
    QString trackPath_;
    double zoom_ = 4.0;
    std::size_t count_ = 0;
    std::size_t skipped_ = 0;
    work::TrackStore track_;
    std::vector<work::TrackRecordValues> values_;
};

} // namespace kv::preview
