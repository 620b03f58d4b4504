#include "FieldWork.h"

#include "common/InstallPath.h"
#include "common/MeasurementNumber.h"
#include "common/Platform.h"

#include <QDir>

#include <algorithm>
#include <utility>

namespace kv::work {
namespace {

constexpr int kRegistryFailWaitMs = 3000; // the red splash line stays readable, as the port's do
constexpr int kTornNoticeWaitMs = 2000;   // the notice of a torn track stays readable
constexpr int kLoggedBytes = 64;          // of a damaged line, shown in hex
const QColor kSplashStatusColour(0, 128, 255);

// Bytes of a damaged line for the log, in hex: what a cut leaves may be
// zeros or anything else no text shows, and the log's quotes stay whole.
QString hexBytes(const QByteArray& bytes, qint64 total)
{
    const QByteArray shown = bytes.left(kLoggedBytes);
    QString t = QString::fromLatin1(shown.toHex(' ').toUpper());
    if (total > shown.size())
        t += QStringLiteral(" ...");
    return t;
}

} // namespace

FieldWork::FieldWork(WorkUi& ui_, const QString& dir)
    : ui(ui_)
    , installDir(dir.isEmpty() ? QDir::currentPath() : dir)
    , writeErrors(ui_)
    , registry(installDir)
    , pipeline(*this)
    , reader(*this)
    , recorder(*this)
{
    reader.reset();
}

QString FieldWork::settingsPath() const
{
    return installPath(installDir, u"\\Settings.ini");
}

void FieldWork::RedrawMap()
{
    RedrawStartTick = platform().tickCount();
    const int failures = writeErrors.failures();
    recorder.RecordRedraw();
    if (writeErrors.failures() == failures && trackWriter.syncError() == 0)
        writeErrors.succeeded();
    ui.DrawMap();
}

void FieldWork::CreateWorkForm()
{
    state.FieldNumber = registry.FieldNumber();
    state.Zoom = registry.Zoom(state.FieldNumber);
    const IniDocument settings = IniFile(settingsPath()).load();
    readWorkSettings(settings, state);
    state.FixCount = 0;
    state.MaxSquare = 0;
    aView.BuildViewTable(settings, state.BigButtons);
}

void FieldWork::LoadSaves()
{
    const IniDocument settings = IniFile(settingsPath()).load();
    aView[view::FILL].Value = 0;
    readWorkSettings(settings, state);
    aView[view::WIDTH].Value = settings.readFloat(u"Settings", u"Width", 0);
    const FieldRegistry::Saves s = registry.LoadSaves(platform().today());
    if (s.writeError != 0) {
        // Start-up goes on with the default field in memory; recording
        // says on the status bar whether the folder takes writes later.
        ui.SplashStatus(QStringLiteral("Не удалось записать реестр полей..."));
        ui.SplashStatusColour(Qt::red);
        platform().wait(kRegistryFailWaitMs);
        ui.SplashStatusColour(kSplashStatusColour);
        writeErrors.failed(registry.path(), s.writeError);
    }
    state.FieldDir = s.FieldDir;
    // The field's points file is saved the same way as the registry.
    removeStaleTemporaries(state.FieldDir + QStringLiteral("POI.ini"));
    trackWriter.setPath(trackPath());
    aView[view::PATH].Value = s.Put;
    aView[view::AREA].Value = s.Ploshad;
}

void FieldWork::ReadGnssSettings()
{
    const IniDocument settings = IniFile(settingsPath()).load();
    reader.BaudRate = settings.readInteger(u"CommPort", u"BaudRate", 0);
    reader.PortName = settings.readString(u"CommPort", u"Port", QString());
    fix.ZoneMeridian = settings.readInteger(u"Mode", u"Zone", 0);
}

void FieldWork::PrepareInterface()
{
    aView[view::SPEED].Value = 0;
    aView[view::TIME].Text = QStringLiteral("000000");
    aView[view::UTM_X].Value = 0;
    aView[view::UTM_Y].Value = 0;
    aView[view::AZIMUT].Value = 0;
}

TrackReadResult FieldWork::LoadTrack()
{
    ui.ShowTrackProgress(true);
    platform().processEvents();
    const TrackReadResult r = ReadTrack(trackPath(), state.WidthK, state.MapSize, aGBASE, [this](qint64 done, qint64 total) {
        ui.TrackProgress(done, total);
        platform().processEvents();
    });
    state.TrackCount = int(r.records);
    // A measurement whose points were all lost, or that tagged none, still
    // used its number: the registry remembers the last one started. A number
    // beyond any real count is damage, and the next measurement is not
    // numbered after it.
    const int squares = registry.Squares(state.FieldNumber);
    state.MaxSquare = std::max(r.maxSquare, isMeasurementNumber(squares) ? squares : 0);
    ui.ShowTrackProgress(false);
    // Records of an earlier run that was killed may still wait in memory
    // for the disk: SIZE counts them only once they are synced.
    if (r.fileFound && !r.readError && !trackWriter.Sync())
        writeErrors.failed(trackPath(), trackWriter.syncError());
    DurableCount = state.TrackCount;
    SizeWritten = registry.Size(state.FieldNumber);
    if (r.tornTail) {
        // A power cut in the middle of a record: normal in a cab, so no box,
        // but a notice that stays long enough to be read. The next record
        // written cuts the line away.
        ui.SplashStatus(QStringLiteral("Последняя запись трека оборвана, она будет удалена"));
        ui.LogLine(QStringLiteral("Последняя запись трека оборвана (сбой питания): %1 (байт: %2): %3")
                       .arg(trackPath())
                       .arg(r.tornTailSize)
                       .arg(hexBytes(r.tornTailText, r.tornTailSize)));
        platform().wait(kTornNoticeWaitMs);
    }
    trackMessages_.clear();
    if (r.readError)
        trackMessages_ << QStringLiteral("Не удалось прочитать трек полностью: %1").arg(trackPath());
    if (r.skipped > 0)
        trackMessages_ << QStringLiteral("Трек прочитан не полностью: пропущено повреждённых записей: %1").arg(r.skipped);
    return r;
}

void FieldWork::ShowTrackMessages()
{
    const QStringList messages = std::exchange(trackMessages_, {});
    for (const QString& m : messages)
        ui.ShowMessage(m);
}

void FieldWork::LogTrackCut()
{
    if (trackWriter.cutTail().isEmpty())
        return;
    ui.LogLine(QStringLiteral("Удалена оборванная последняя запись трека %1 (байт: %2): %3")
                   .arg(trackPath())
                   .arg(trackWriter.cutTailSize())
                   .arg(hexBytes(trackWriter.cutTail(), trackWriter.cutTailSize())));
}

bool FieldWork::sizeBehind() const
{
    return SizeWritten != DurableCount && (SizeWritten >= 0 || DurableCount > 0);
}

void FieldWork::NoteDurable()
{
    if (trackWriter.unsyncedRecords() == 0 && trackWriter.syncError() == 0)
        DurableCount = state.TrackCount;
}

void FieldWork::KeepTrackDurable()
{
    switch (trackWriter.SyncIfDue()) {
    case TrackWriter::SyncOutcome::NotDue:
        return;
    case TrackWriter::SyncOutcome::Failed:
        writeErrors.failed(trackWriter.path(), trackWriter.syncError());
        return;
    case TrackWriter::SyncOutcome::Synced:
        break;
    }
    CountDurable();
}

void FieldWork::CountDurable()
{
    NoteDurable();
    // Standing, no point writes SIZE: the sync does, once its records are safe.
    if (sizeBehind()) {
        if (registry.writeSize(state.FieldNumber, DurableCount))
            SizeWritten = DurableCount;
        else
            writeErrors.failed(registry.path(), registry.lastError());
    }
}

void FieldWork::FlushTrack()
{
    if (trackWriter.unsyncedRecords() == 0)
        return;
    if (trackWriter.Sync())
        CountDurable();
    else
        writeErrors.failed(trackWriter.path(), trackWriter.syncError());
}

void FieldWork::CloseWorkForm()
{
    SaveOnClose();
    aView.clear();
    aGBASE.clear();
    state.TrackCount = 0;
}

void FieldWork::SaveOnClose()
{
    if (trackWriter.Sync())
        NoteDurable();
    else
        writeErrors.failed(trackWriter.path(), trackWriter.syncError());
    const std::optional<int> size = sizeBehind() ? std::optional<int>(DurableCount) : std::nullopt;
    if (registry.writeSpray(state.FieldNumber, 0, size)) {
        if (size)
            SizeWritten = *size;
    } else {
        writeErrors.failed(registry.path(), registry.lastError());
    }
}

void FieldWork::StartUp()
{
    CreateWorkForm();
    LoadSaves();
    ReadGnssSettings();
    PrepareInterface();
    LoadTrack();
    reader.StartGnss();
    ShowTrackMessages();
}

} // namespace kv::work
