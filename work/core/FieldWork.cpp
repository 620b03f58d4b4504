#include "FieldWork.h"

#include "common/InstallPath.h"
#include "common/Platform.h"

#include <QDir>

namespace kv::work {
namespace {

constexpr int kRegistryFailWaitMs = 3000; // the red splash line stays readable, as the port's do
const QColor kSplashStatusColour(0, 128, 255);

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
    if (writeErrors.failures() == failures)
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
    state.MaxSquare = r.maxSquare;
    ui.ShowTrackProgress(false);
    if (r.readError)
        ui.ShowMessage(QStringLiteral("Не удалось прочитать трек полностью: %1").arg(trackPath()));
    if (r.skipped > 0)
        ui.ShowMessage(QStringLiteral("Трек прочитан не полностью: пропущено повреждённых записей: %1").arg(r.skipped));
    return r;
}

void FieldWork::CloseWorkForm()
{
    if (!registry.writeSpray(state.FieldNumber, 0))
        writeErrors.failed(registry.path(), registry.lastError());
    aView.clear();
    aGBASE.clear();
    state.TrackCount = 0;
}

void FieldWork::StartUp()
{
    CreateWorkForm();
    LoadSaves();
    ReadGnssSettings();
    PrepareInterface();
    LoadTrack();
    reader.StartGnss();
}

} // namespace kv::work
