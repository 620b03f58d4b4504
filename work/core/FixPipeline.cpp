#include "FixPipeline.h"

#include "FieldWork.h"
#include "Projection.h"

#include "common/NumberForm.h"
#include "common/Platform.h"

#include <cmath>

namespace kv::work {
namespace {

constexpr int kFixCountMax = 100;
constexpr int kRedrawAtFix = 10;
constexpr double kPathSpeed = 3.0;   // km/h: below it no distance is counted, also in debug mode
constexpr double kFullShare = 1.2;   // track more than 1/1.2 full: warn

} // namespace

void FixPipeline::ProjectToPlane(double longitudeDeg, double latitudeDeg)
{
    FixState& f = work_.fix;
    if (f.ZoneMeridian < 1)
        f.ZoneMeridian = zoneMeridianFor(longitudeDeg);
    const PlanePoint p = projectToPlane(longitudeDeg, latitudeDeg, f.ZoneMeridian);
    f.PrevX = f.CurX;
    f.PrevY = f.CurY;
    f.CurX = p.easting;
    f.CurY = -p.northing;
    work_.aView[view::UTM_X].Value = truncateTo(p.easting, 3);
    work_.aView[view::UTM_Y].Value = truncateTo(p.northing, 3);
}

void FixPipeline::AccumulatePath(double prevX, double prevY, double curX, double curY)
{
    if (prevX == 0 || prevY == 0 || curX == 0 || curY == 0)
        return;
    const double dx = std::fabs(prevX - curX);
    const double dy = std::fabs(prevY - curY);
    const double d = std::sqrt(dx * dx + dy * dy);
    ViewTable& v = work_.aView;
    if (v[view::SPEED].Value > kPathSpeed) {
        v[view::PATH].Value += d;
        if (v[view::FILL].Value == 1)
            v[view::AREA].Value += d * v[view::WIDTH].Value / 10000;
    }
}

void FixPipeline::setHeading()
{
    FixState& f = work_.fix;
    TView& azimut = work_.aView[view::AZIMUT];
    const int aprocsi = work_.state.Aprocsi;
    if (aprocsi != 0) {
        const double dx = f.CurX - f.AnchorX;
        const double dy = f.CurY - f.AnchorY;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (work_.state.DebugMode)
            work_.ui.DebugLabel(8, formatGeneral(d));
        if (f.AnchorX == 0 && f.AnchorY == 0) {
            // No anchor yet: the heading from (0, 0) would be meaningless.
            f.AnchorAzimut = azimut.Value;
            f.AnchorX = f.CurX;
            f.AnchorY = f.CurY;
        } else if (d <= aprocsi) {
            azimut.Value = f.AnchorAzimut;
        } else {
            if (const auto h = AzimuthBetween(f.AnchorX, f.AnchorY, f.CurX, f.CurY))
                f.AnchorAzimut = *h;
            azimut.Value = f.AnchorAzimut;
            f.AnchorX = f.CurX;
            f.AnchorY = f.CurY;
        }
        return;
    }
    // The first moving fix after start-up has no previous point (still 0, 0);
    // two identical points have no heading: both keep the last AZIMUT.
    if (f.PrevX == 0 && f.PrevY == 0)
        return;
    if (const auto h = AzimuthBetween(f.PrevX, f.PrevY, f.CurX, f.CurY))
        azimut.Value = *h;
}

void FixPipeline::ProcessFix(bool valid)
{
    Platform& pf = platform();
    const qint64 started = pf.tickCount();
    WorkState& st = work_.state;
    ViewTable& v = work_.aView;
    WorkUi& ui = work_.ui;

    if (st.FixCount < kFixCountMax)
        ++st.FixCount;
    if (v[view::TIME].Text.isEmpty())
        v[view::TIME].Text = QStringLiteral("000000.000");
    if (v[view::DATE].Text.isEmpty()) {
        const QDate d = pf.today();
        v[view::DATE].Text = QString::asprintf("%02d%02d%02d", d.day(), d.month(), d.year() % 100);
    }

    if (v[view::LAT].Value == 0 || v[view::LONG].Value == 0) {
        ui.DrawInfoTiles();
        ui.ShowStatus(QStringLiteral("ПОИСК СПУТНИКОВ..."));
        st.FixCount = 0;
    } else {
        if (v[view::QUALITY].Value > 0)
            ui.HideStatus();
        else
            ui.ShowStatus(QStringLiteral("ПЛОХОЙ СИГНАЛ GNSS"));

        const double lat = nmeaToDegrees(v[view::LAT].Value);
        const double lon = nmeaToDegrees(v[view::LONG].Value);
        ProjectToPlane(lon, lat);
        const FixState& f = work_.fix;
        const double pathBefore = v[view::PATH].Value;
        const double areaBefore = v[view::AREA].Value;
        AccumulatePath(f.PrevX, f.PrevY, f.CurX, f.CurY);

        const bool moving = v[view::SPEED].Value > st.movingThreshold();
        const int failures = work_.writeErrors.failures();
        if (moving) {
            setHeading();
            TrackWriter& track = work_.trackWriter;
            const bool written = track.WriteTrackLine(v);
            work_.LogTrackCut();
            if (written) {
                // In the file, but maybe not on the disk: the spell of
                // errors goes on until a sync goes through.
                if (track.syncError() != 0)
                    work_.writeErrors.failed(track.path(), track.syncError());
                work_.RedrawMap();
            } else {
                // The record is not in the file: the point is neither stored
                // nor counted, its step adds nothing to PATH and AREA, and
                // the registry keeps its totals, so the map, SIZE, the
                // totals and the file agree (the next recorded point is
                // joined to the last stored one, as after a restart). The
                // screen still follows the vehicle: guidance must not freeze
                // on a full disk.
                v[view::PATH].Value = pathBefore;
                v[view::AREA].Value = areaBefore;
                work_.writeErrors.failed(track.path(), track.lastError());
                work_.writeErrors.fixLost();
                work_.RedrawStartTick = pf.tickCount();
                ui.DrawMap();
            }
        }

        ui.DrawInfoTiles();
        if (!valid) {
            ui.ShowStatus(QStringLiteral("ДАННЫЕ НЕ ДОСТОВЕРНЫ"));
            st.FixCount = 0;
        }
        if (double(st.TrackCount) > double(work_.aGBASE.length()) / kFullShare)
            ui.ShowStatus(QStringLiteral("НАЧНИТЕ НОВЫЙ ТРЕК"));
        // The tenth fix draws the map once. A moving fix has just been
        // redrawn; a second redraw would store the same fix again (in memory
        // and in the registry, but not in the file).
        if (st.FixCount == kRedrawAtFix && !moving)
            work_.RedrawMap();
        // A refused write is the message that matters most: shown last, so
        // the repeated messages of the same fix do not cover it.
        if (work_.writeErrors.failures() != failures)
            ui.ShowStatus(work_.writeErrors.statusText());
    }
    if (st.DebugMode)
        ui.DebugLabel(4, QStringLiteral("вр.отр PrepareGo: ") + QString::number(pf.tickCount() - started));
}

} // namespace kv::work
