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
    // The work form's close: Spray 0 in the registry, tables emptied.
    void CloseWorkForm();

    // The whole start-up without a window, in stage order, and the reader
    // started (what the splash does, minus the pauses of the strip).
    void StartUp();

    QString settingsPath() const;
    QString trackPath() const { return state.FieldDir + QStringLiteral("GBASE.txt"); }

private:
    QStringList trackMessages_;
};

} // namespace kv::work
