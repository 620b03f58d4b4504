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
const QColor kSplashStatusColour(0, 128, 255);

// Bytes of a damaged line for the log: printable ASCII, the rest as "?".
QString printableText(const QByteArray& bytes)
{
    QString t;
    t.reserve(bytes.size());
    for (const char c : bytes)
        t += (c >= 0x20 && c < 0x7f && c != '"') ? QChar::fromLatin1(c) : QChar(u'?');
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
    // A measurement whose points were all lost, or that tagged none, still
    // used its number: the registry remembers the last one started. A number
    // beyond any real count is damage, and the next measurement is not
    // numbered after it.
    const int squares = registry.Squares(state.FieldNumber);
    state.MaxSquare = std::max(r.maxSquare, isMeasurementNumber(squares) ? squares : 0);
    ui.ShowTrackProgress(false);
    if (r.tornTail) {
        // A power cut in the middle of a record: normal in a cab, so no box.
        // The next record written cuts the line away.
        ui.SplashStatus(QStringLiteral("Последняя запись трека оборвана, она будет удалена"));
        ui.LogLine(QStringLiteral("Последняя запись трека оборвана (сбой питания): %1 \"%2\"")
                       .arg(trackPath(), printableText(r.tornTailText)));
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
    ui.LogLine(QStringLiteral("Удалена оборванная последняя запись трека %1 (байт: %2): \"%3\"")
                   .arg(trackPath())
                   .arg(trackWriter.cutTailSize())
                   .arg(printableText(trackWriter.cutTail())));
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
    ShowTrackMessages();
}

} // namespace kv::work
