#pragma once
// The field's track file GBASE.txt: one header line, then one record per
// moving fix, appended per record and synced to the disk at most a second
// later; read back at start-up to rebuild the worked strips.
//
//   $GBASE;V4;<18 values of aView, each followed by ";">*00<CR><LF>
#include "TrackStore.h"
#include "ViewTable.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace kv::work {

// The header line without its line end.
extern const char kTrackHeader[];

// Builds the record of aView (with its CR LF) into buf of at least
// kTrackRecordMax bytes; returns its length. Texts are kept to 7-bit
// printable ASCII (anything else becomes "?").
constexpr int kTrackRecordMax = 4096;
int formatTrackRecord(const ViewTable& aView, char* buf);

// Records reach the disk in groups: a power cut may take those written since
// the last sync, never more. A sync per record would cost a disk write per
// fix (ten a second, wearing an SD card); one a second bounds the loss.
struct TrackSyncPolicy {
    qint64 intervalMs = 1000; // a record waits at most this long for its sync (0: no syncing at all)
    int records = 20;         // or until this many wait, whichever comes first
    qint64 quietMs = 300;     // no record for this long (or one this late): the waiting ones go between records
};

class TrackWriter {
public:
    // The file the records go to (FieldDir + "GBASE.txt").
    void setPath(const QString& path);
    const QString& path() const { return path_; }

    // Appends one record built from aView: the file is opened, created with
    // its header when missing, written in one call and closed again. False
    // when the file could not be written; the file then holds no part of
    // the record (a partly written one is cut off again). The records
    // waiting for their sync, this one included, are synced when they are
    // due; a new file is synced at once, with its folder entry.
    bool WriteTrackLine(const ViewTable& aView);
    // errno of the last refused write; 0 after a written record.
    int lastError() const { return lastError_; }

    // Between records (the reader's tick): syncs the waiting records once no
    // record came for quietMs, or the oldest is quietMs past its interval.
    // So a record waits at most intervalMs + quietMs. A disk that refused a
    // sync is asked again once per interval.
    enum class SyncOutcome { NotDue, Synced, Failed };
    SyncOutcome SyncIfDue();
    // Syncs every record written so far now (start-up of an existing file,
    // shutdown). True when they are on the disk (or there is no file).
    bool Sync();
    // Records written whose sync has not gone through yet.
    int unsyncedRecords() const { return unsynced_; }
    // errno of the last failed sync; 0 once one went through.
    int syncError() const { return syncError_; }
    // Syncs made so far (benchmarks and tests).
    qint64 syncs() const { return syncs_; }

    void setSyncPolicy(const TrackSyncPolicy& policy) { policy_ = policy; }
    const TrackSyncPolicy& syncPolicy() const { return policy_; }
    // What the last WriteTrackLine cut away: a torn last line (a power cut
    // in the middle of a record) that is no readable record. Appending after
    // it would leave it in the middle of the file, damaged for every reader
    // from then on. Empty when nothing was cut; at most kCutShown bytes.
    const QByteArray& cutTail() const { return cutTail_; }
    qint64 cutTailSize() const { return cutTailSize_; }
    static constexpr int kCutShown = 200;

private:
    // Cuts a torn last line that is no record away: the file's new size, or
    // -1 when the line stays (a record after all, or the cut was refused).
    long long cutTornTail(int fd, long long size);

    // fdatasync of the open file; on success the waiting records are synced.
    bool syncFd(int fd);

    QString path_;
    QByteArray encodedPath_;
    int lastError_ = 0;
    TrackSyncPolicy policy_;
    int unsynced_ = 0;
    qint64 oldestUnsyncedAt_ = 0; // tick of the oldest waiting record, ms
    qint64 newestUnsyncedAt_ = 0;
    qint64 lastSyncTry_ = 0;
    int syncError_ = 0;
    qint64 syncs_ = 0;
    QByteArray cutTail_;
    qint64 cutTailSize_ = 0;
};

// Whether a line of the file (its line end not included) is a record the
// reader keeps.
bool isReadableTrackRecord(const char* begin, const char* end);

struct TrackReadResult {
    bool fileFound = false;
    std::size_t records = 0; // points kept (TrackCount)
    std::size_t skipped = 0; // records that could not be read
    int maxSquare = 0;       // largest measurement number read (damage above kMaxMeasurement left out)
    bool readError = false;  // the file is there but could not be read (wholly or to its end)
    // The last line has no line end and is no readable record: what a power
    // cut leaves (half a record, or zeros where the file system had not
    // written the blocks yet). Not counted in skipped: the next record
    // written cuts it.
    bool tornTail = false;
    qint64 tornTailSize = 0; // bytes of that line
    QByteArray tornTailText; // its first bytes as they are, for the log
};

// What a kept record says beyond its point, for a program that shows the
// recorded values (the track preview). NaN where a value does not convert.
struct TrackRecordValues {
    double PATH = 0;   // metres
    double AREA = 0;   // hectares
    double AZIMUT = 0; // gons
    double WIDTH = 0;  // metres
};

// Progress while reading: bytes done of the file's size.
using TrackProgressFn = std::function<void(qint64 done, qint64 total)>;

// Fills `track` from the file: every line after the first that begins with
// "$" after trimming is a record. Strip edges use widthK (the current
// [Settings] WidthK / 100). A record that cannot be read (a value that is
// not a number, an invalid date or time, a line cut before its last value
// ended) is skipped and counted, except the file's torn last line, which is
// reported in tornTail. A line with all its values, each ended by ";", is a
// record with or without its "*00". The length of `track` becomes the capacity for
// mapSize, or the number of records read when that is larger. progress is
// called at the start, at the end and at most every progressIntervalMs.
// values, when given, receives one entry per kept point, in step with track.
TrackReadResult ReadTrack(const QString& path, double widthK, int mapSize, TrackStore& track,
                          const TrackProgressFn& progress = {}, int progressIntervalMs = 20,
                          std::vector<TrackRecordValues>* values = nullptr);

} // namespace kv::work
