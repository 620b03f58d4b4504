#pragma once
// One entry of the upload list: a file the export put into _mail, with the
// metadata the server records it under. The names of the fields other than
// path are the query keys of the record request.
#include <QString>

#include <vector>

namespace kv::calendar {

struct TFiles {
    QString file;       // the file's name in _mail, without folder
    QString path;       // full path of that file
    int type = 0;       // -1 track copy, 0 strips document, 1 measurement document
    QString fileType;   // "TXT" or "KML"
    QString val;        // first identification string of the unit
    QString num;        // second identification string
    QString name;       // field name, blanks turned into "_"
    QString date_begin; // Date + "%20" + Time of the field
    QString date_end;   // EndDate + "%20" + EndTime
    QString area;       // m²: "0", the worked area, or the measured area
};

// The files of one export, in the order they are sent, and the mark of the
// track they were made from (calendar/core/TrackMark.h): what a Sync stamped
// after sending them vouches for. Empty before the first export.
struct UploadList : std::vector<TFiles> {
    QString trackMark;
};

} // namespace kv::calendar
