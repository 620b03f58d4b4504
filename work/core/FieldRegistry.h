#pragma once
// The field registry _base/base.ini as the field-work program uses it: the
// default field, the current field's folder and totals, and the writes made
// per stored point or map redraw. Every operation opens the file and closes
// it again; every write is one atomic replace.
#include "common/IniFile.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace kv::work {

// What one stored point writes, in this order.
struct StoredPointTotals {
    int Put = 0;          // metres, PATH cut
    double Ploshad = 0;   // hectares, AREA cut to 0.001
    int Spray = 0;        // FILL cut
    int Zone = 0;         // zone meridian, degrees
    int Size = 0;         // points of the track
    double Zoom = 4;      // pixels per metre
    std::optional<QDateTime> End; // local end date and time; none when the point has no valid time
};

class FieldRegistry {
public:
    // installDir: the folder holding _base.
    explicit FieldRegistry(const QString& installDir);

    const QString& path() const { return file_.path(); }
    const QString& baseDir() const { return baseDir_; }

    // A field number from [Fields] Current: a value that is not a
    // non-negative integer counts as 0, so it never becomes part of a path.
    static int currentField(const IniDocument& registry);
    // The folder of field n, ending with a separator.
    QString fieldDir(int field) const;

    struct Saves {
        int field = 0;
        QString FieldDir;
        double Put = 0;     // metres
        double Ploshad = 0; // hectares
        int writeError = 0; // errno when the default field could not be written
    };
    // Start-up: _base and the default field when missing, the current
    // field's folder (created), its Put and Ploshad. A registry that cannot
    // be written still gives the default field (writeError says why).
    Saves LoadSaves(const QDate& today);

    // Work form creation: FieldNumber and its Zoom (default 4).
    int FieldNumber() const;
    double Zoom(int field) const;

    // The writes of every redraw and of the close; false when the file
    // system refused the write (lastError says why): recording goes on and
    // the next redraw simply writes again.
    // A redraw while standing: Spray and ZOOM as integers.
    bool writeStationary(int field, int spray, int zoom);
    // A stored point: Put, Ploshad, Spray, Zone, SIZE, ZOOM, EndDate, EndTime
    // in one read and one atomic write.
    bool writeStoredPoint(int field, const StoredPointTotals& totals);
    // The work form's close: Spray, and SIZE when the last records became
    // durable after the last stored point wrote it.
    bool writeSpray(int field, int spray, std::optional<int> size = std::nullopt);
    // SIZE alone: records synced while no point is stored (standing).
    bool writeSize(int field, int size);
    // SIZE of the field; -1 when it has none.
    int Size(int field) const;
    // errno of the latest refused write above; 0 after one went through.
    int lastError() const { return lastError_; }

    // A new area measurement (an operator's command); throws IniWriteError
    // when refused.
    void writeSquares(int field, int number);
    // The number of the field's last measurement (SQUARES); 0 when none.
    int Squares(int field) const;

private:
    template <typename Edit>
    bool writeKeys(Edit&& edit, Durability durability);

    QString baseDir_;
    IniFile file_;
    int lastError_ = 0;
};

} // namespace kv::work
