#pragma once
// KML export of the current field: the worked strips of its track as
// lines.kml, every area measurement as poligon_<k>.kml, copies of the track
// and the documents in _mail under names that tell the unit, the field and
// its name, and the upload list that the upload and the e-mail send.
//
// Works on the user-interface thread and lets window events run after every
// track line through the progress panel. Keeps no text per track point: a
// line is parsed, its numbers kept, its text dropped.
#include "GaugePanel.h"
#include "TFiles.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace kv::calendar {

// The area of measurement k of the current field, m² (the calendar's
// polygon area, which may show its own progress on the panel).
using PolygonAreaFn = std::function<double(int k)>;

class KmlExport {
public:
    KmlExport(GaugePanel& panel, PolygonAreaFn polygonArea);

    // Exports the registry's current field. True when the files and the
    // upload list are ready and the upload should start; false when there is
    // no track (nothing happens) or the export stopped on an error (reported
    // through the platform's error report; the panel stays on screen).
    bool ExportKml();

    // Writes poligon_<k>.kml of the current field: the points whose
    // measurement field is exactly the decimal text of k, in file order.
    // Nothing without a track. Throws ExportError on a file it cannot read or
    // write or a number it cannot read.
    void WritePolygonKml(int k);

    // The upload list of the last export of this run (empty before one, and
    // after an export that failed).
    const UploadList& files() const { return files_; }
    // The largest measurement number found by the last export (numbers
    // above kMaxMeasurement are damage and tag no measurement).
    int maxSquare() const { return maxSquare_; }

private:
    bool run();
    // hasPoints false: the track holds no point of k, its document is
    // written without reading the track.
    void writePolygon(int k, bool hasPoints);
    qint64 allLines(const QString& track) const;

    GaugePanel& panel_;
    PolygonAreaFn polygonArea_;
    UploadList files_;
    int maxSquare_ = 0;
    bool busy_ = false; // a key that arrives while events run does not start a second export
    struct {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        qint64 lines = 0; // every line of the file
    } counted_; // the track as the export's first pass found it
};

} // namespace kv::calendar
