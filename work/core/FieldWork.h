#pragma once
// The field-work program's state as the work form owns it: the parameter
// table, the in-memory track, the settings, the registry, the track file,
// the fix pipeline and the GNSS reader. A window drives it (timers, stages,
// drawing); tests and the benchmarks drive it directly.
#include "FieldRegistry.h"
#include "FixPipeline.h"
#include "GnssReader.h"
#include "PointRecorder.h"
#include "TrackFile.h"
#include "TrackStore.h"
#include "ViewTable.h"
#include "WorkState.h"
#include "WorkUi.h"
#include "WriteErrors.h"

#include <QString>
#include <QStringList>

namespace kv::work {

class FieldWork {
public:
    // installDir: the installation folder (the programs' current directory).
    explicit FieldWork(WorkUi& ui, const QString& installDir = QString());
    FieldWork(const FieldWork&) = delete;
    FieldWork& operator=(const FieldWork&) = delete;

    WorkUi& ui;
    const QString installDir;
    // Refused writes of the track and the registry while recording.
    WriteErrors writeErrors;

    WorkState state;
    ViewTable aView;
    TrackStore aGBASE;
    FixState fix;
    FieldRegistry registry;
    TrackWriter trackWriter;
    FixPipeline pipeline;
    GnssReader reader;
    PointRecorder recorder;

    // The map redraw: stores the point when moving, writes the registry, then
    // lets the screen draw. Commands that change the map call it too. A
    // registry write that went through ends a spell of write errors.
    void RedrawMap();
    // Tick count (ms) at the start of the latest redraw, for the screen's
    // frame time read-out, which includes the storing half.
    qint64 RedrawStartTick = 0;

    // The work form's creation: FieldNumber and Zoom from the registry, the
    // Settings.ini switches, FixCount and MaxSquare 0, the parameter table.
    void CreateWorkForm();
    // Stage "Загрузка сохранений...": FILL 0, settings, WIDTH, the registry
    // and the current field's folder, PATH and AREA.
    void LoadSaves();
    // Stage "Поиск GPS приемника...": port, speed and zone meridian.
    void ReadGnssSettings();
    // Stage "Настройка интерфейса...": the start values of aView.
    void PrepareInterface();
    // Stage "Загрузка трека...": the saved track, with the progress bar.
    // MaxSquare becomes the largest measurement number of the track and of
    // the registry. A torn last line (a power cut) goes to the log and the
    // splash; damage that needs a message box waits for ShowTrackMessages.
    TrackReadResult LoadTrack();
    // The boxes about a damaged track, once the reader runs: a box waits for
    // a touch, and recording must not wait with it.
    void ShowTrackMessages();
    // After a record was written: logs the torn tail it cut away, if any.
    void LogTrackCut();
    // The reader's tick: syncs the track's waiting records when they are due
    // and brings SIZE up to them.
    void KeepTrackDurable();
    // The reader stops (shutdown, its window closed): the waiting records
    // are synced now, not a second later, and SIZE brought up to them.
    void FlushTrack();
    // The work form's close: SaveOnClose, tables emptied.
    void CloseWorkForm();
    // The saves of the close: the track synced, then Spray 0 and SIZE (up to
    // every point now on the disk) in the registry.
    void SaveOnClose();

    // Points whose records are surely on the disk: what SIZE may say, so
    // that after a power cut the registry never counts more than the track
    // holds. Follows TrackCount within a second.
    int DurableCount = 0;
    // SIZE in the registry as this run knows it (read at start-up, then as
    // written); -1 when the field has none.
    int SizeWritten = -1;
    // DurableCount brought up to TrackCount once the writer has nothing
    // waiting for its sync.
    void NoteDurable();

    // The whole start-up without a window, in stage order, and the reader
    // started (what the splash does, minus the pauses of the strip).
    void StartUp();

    QString settingsPath() const;
    QString trackPath() const { return state.FieldDir + QStringLiteral("GBASE.txt"); }

private:
    // The registry's SIZE differs from DurableCount and is worth a write.
    bool sizeBehind() const;
    // After a sync: DurableCount and SIZE up to the synced records.
    void CountDurable();

    QStringList trackMessages_;
};

} // namespace kv::work
