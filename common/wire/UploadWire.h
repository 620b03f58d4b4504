#pragma once
// An uploaded field on the wire, for both ends: the kinds of file, the names
// the export gives them and the record request that follows each file.
//
// File names: V_N_n_T.txt (the track copy), V_N_n_T.kml (the strips) and
// V_N_n_T_k.kml (measurement k), with V and N the unit's identification, n
// the field's number and T its transliterated name (which may itself hold
// "_"). Only the kind sent with the record tells V_N_n_T_2.kml, the strips
// of a field named T_2, from measurement 2 of T.
#include "UnitPaths.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <map>
#include <optional>

namespace kv::wire {

// The record's `type`.
enum class FileKind { Track = -1, Strips = 0, Measurement = 1 };

std::optional<FileKind> fileKindOf(int type);
int typeOf(FileKind kind);
// The record's `fileType`: "TXT" for the track, "KML" for the others.
QString fileTypeOf(FileKind kind);

// What the bytes of a file are, by its name's extension (".txt", ".kml",
// any case); nothing for any other name.
enum class DocumentKind { Track, Kml };
std::optional<DocumentKind> documentKindOfName(const QString& fileName);
DocumentKind documentKindOf(FileKind kind);

// "V_N_": every file of the unit begins with it.
QString uploadNamePrefix(const QString& val, const QString& num);
// The name of a file of field n (k: the measurement, for Measurement only).
QString uploadFileName(const QString& val, const QString& num, const QString& n, const QString& T, FileKind kind, int k = 0);

struct UploadName {
    int number = 0; // the field's number on the unit
    int k = 0;      // the measurement (Measurement), else 0
};
// Reads the field's number (and k) back out of a name of the unit's file of
// that kind. Throws std::invalid_argument with what the name lacks.
UploadName readUploadFileName(const QString& fileName, const QString& val, const QString& num, FileKind kind);

// The record of one file: the nine values, in the order they are sent.
struct WorkQuery {
    QString file;       // the file's name as uploaded
    QString type;       // "-1", "0" or "1"
    QString fileType;   // "TXT" or "KML"
    QString name;       // the field's name, blanks as "_"
    QString val;        // the unit's identification
    QString num;
    QString date_begin; // "dd.mm.yyyy%20h:mm:ss" as the export writes it; read back with a blank
    QString date_end;
    QString area;       // m², "," or "." as decimal separator
};

// "/trek_addWork.php?file=...&area=..." as composed, with no percent-encoding
// of its own: the UTF-8 bytes of the name go as they are and the dates keep
// the "%20" the export wrote. Only a byte that would break the request or
// change its meaning (a control character, a blank, "#", "%", "&", "+")
// inside a value is written as %XX; field names as the calendar lets them be
// typed contain none.
QByteArray writeWorkQuery(const WorkQuery& record);

// The query of a request target: what follows its "?", empty without one.
QByteArrayView queryOf(QByteArrayView target);

// The values of a query ("a=1&b=2", without "?"): %XX decoded, "+" as a
// blank; the first of a repeated key counts.
std::map<QByteArray, QByteArray> readQuery(QByteArrayView query);

// The record from its query. Throws std::invalid_argument ("missing field:
// area", "name is not UTF-8").
WorkQuery readWorkQuery(QByteArrayView query);

} // namespace kv::wire
