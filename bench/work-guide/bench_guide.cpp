// Guidance on the 900,000-point field of the map benchmark (serpentine passes
// 1000 m long, 18 m apart, 10 fixes per second at 10 km/h, spraying on in the
// passes): the mode 1 search alone, the plain scan it replaces, and whole
// redraws (steps 7 and 8 into a 1016 x 560 picture) with guidance mode 1 and
// mode 2 at every zoom.
//
//   bench_work_guide --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "FieldGen.h"
#include "work/core/FieldWork.h"
#include "work/guide/Guidance.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace kv::work;
using namespace kv::work::bench;

namespace {

constexpr std::size_t kCount = 900000;

struct Field {
    FieldSpec spec;
    TrackStore track;
};

Field& field()
{
    static std::unique_ptr<Field> f;
    if (!f) {
        f = std::make_unique<Field>();
        makeField(f->spec, kCount, f->track);
    }
    return *f;
}

std::size_t middlePoint(const FieldSpec& s)
{
    const double step = s.speed / 3.6 / s.rateHz;
    const double cycle = s.passLength + M_PI * s.width / 2;
    const double passes = std::floor(double(kCount) * step / cycle);
    return std::size_t((std::floor(passes / 2) * cycle + s.passLength / 2) / step);
}

// Where the vehicle stands: 0 the middle of the middle pass, 1 the newest
// point, 2 the middle of the field facing across the passes, 3 a headland
// turn, 4 half a boom width beside a pass, 5 outside the field.
Pose vehiclePose(int where)
{
    Field& f = field();
    switch (where) {
    case 0:
        return poseAt(f.spec, middlePoint(f.spec));
    case 1:
        return poseAt(f.spec, kCount - 1);
    case 2: {
        Pose p = poseAt(f.spec, middlePoint(f.spec));
        p.azimut = std::fmod(p.azimut + 100, 400);
        return p;
    }
    case 3: {
        // Half way through the headland turn after the middle pass.
        const FieldSpec& s = f.spec;
        const double step = s.speed / 3.6 / s.rateHz;
        return poseAt(s, middlePoint(s) + std::size_t((s.passLength / 2 + M_PI * s.width / 4) / step));
    }
    case 4: {
        Pose p = poseAt(f.spec, middlePoint(f.spec));
        p.x += f.spec.width / 2;
        return p;
    }
    default: {
        Pose p = poseAt(f.spec, 0);
        p.x -= 500;
        return p;
    }
    }
}

void BM_Mode1Search(benchmark::State& state)
{
    Field& f = field();
    const Pose p = vehiclePose(int(state.range(0)));
    const MapTransform t = MapTransform::make(4, p.azimut, p.x, p.y);
    NearestSearch search;
    GuidanceTarget g;
    search.search(f.track, kCount, t, p.x, p.y, g); // the index, built once at the first redraw
    for (auto _ : state) {
        g = GuidanceTarget{};
        search.search(f.track, kCount, t, p.x, p.y, g);
        benchmark::DoNotOptimize(g);
    }
    state.counters["visited"] = double(search.lastVisited());
    state.counters["minline_m"] = g.MinLine;
}
BENCHMARK(BM_Mode1Search)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_Mode1PlainScan(benchmark::State& state)
{
    Field& f = field();
    const Pose p = vehiclePose(int(state.range(0)));
    const MapTransform t = MapTransform::make(4, p.azimut, p.x, p.y);
    GuidanceTarget g;
    for (auto _ : state) {
        g = GuidanceTarget{};
        nearestSprayedScan(f.track, kCount, t, p.x, p.y, g);
        benchmark::DoNotOptimize(g);
    }
    state.counters["minline_m"] = g.MinLine;
}
BENCHMARK(BM_Mode1PlainScan)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Mode1IndexBuild(benchmark::State& state)
{
    Field& f = field();
    for (auto _ : state) {
        NearestSearch search;
        search.sync(f.track, kCount);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Mode1IndexBuild)->Unit(benchmark::kMillisecond);

class NoUi : public WorkUi {};

// A whole redraw with guidance and a dozen points around the vehicle. mode:
// FuncLine (2 with an A-B pair). where: as vehiclePose.
void runRedraw(benchmark::State& state, int mode, int where)
{
    Field& f = field();
    static QTemporaryDir dir;
    static NoUi ui;
    static FieldWork work(ui, dir.path());
    work.state.FuncAB = mode == 2;
    work.state.FuncPOI = true;
    Guidance guide(work);
    const Pose p = vehiclePose(where);
    if (mode == 2) {
        // A pair 100 m long ten passes west of the vehicle's pass: the line
        // ten spacings east of it runs along the vehicle's pass.
        TPOI pa, pb;
        pa.TYPE = pa.NAME = "A";
        pa.UTM_X = p.x - 10 * f.spec.width;
        pa.UTM_Y = p.y - 50;
        pb.TYPE = pb.NAME = "B";
        pb.UTM_X = p.x - 10 * f.spec.width;
        pb.UTM_Y = p.y + 50;
        guide.aPOI = {pa, pb};
    }
    for (int k = 0; k < 12; ++k) {
        TPOI poi;
        poi.NAME = QString::number(k + 1);
        poi.UTM_X = p.x + 20 * (k - 6);
        poi.UTM_Y = p.y + 15 * (k % 4);
        guide.aPOI.push_back(poi);
    }
    CoverageMap map;
    QImage shown = map.CreateMapBuffer(QSize(1016, 560));
    MapInput in;
    in.track = &f.track;
    in.trackCount = kCount;
    in.UTM_X = p.x;
    in.UTM_Y = p.y;
    in.AZIMUT = p.azimut;
    in.WIDTH = f.spec.width;
    in.WidthK = 1.0;
    in.Zoom = double(state.range(0));
    in.MinSpeed = 5;
    in.MaxSpeed = 12;
    in.CourseLine = true;
    in.FuncLine = mode;
    map.DayMode = true;
    map.Draw(in, &guide); // the indexes are built once, at the first redraw
    shown = map.TakePicture(std::move(shown));
    for (auto _ : state) {
        map.Draw(in, &guide);
        shown = map.TakePicture(std::move(shown));
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.counters["minline_m"] = map.target.MinLine;
    state.SetLabel(guide.lightbar.lLine.toStdString());
}

void BM_RedrawNoGuidance_mid(benchmark::State& s) { runRedraw(s, 0, 0); }
void BM_RedrawMode1_mid(benchmark::State& s) { runRedraw(s, 1, 0); }
void BM_RedrawMode1_end(benchmark::State& s) { runRedraw(s, 1, 1); }
void BM_RedrawMode2_mid(benchmark::State& s) { runRedraw(s, 2, 0); }
void BM_RedrawMode2_end(benchmark::State& s) { runRedraw(s, 2, 1); }
void BM_RedrawMode2_across(benchmark::State& s) { runRedraw(s, 2, 2); }

#define ZOOMS ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_RedrawNoGuidance_mid) ZOOMS;
BENCHMARK(BM_RedrawMode1_mid) ZOOMS;
BENCHMARK(BM_RedrawMode1_end) ZOOMS;
BENCHMARK(BM_RedrawMode2_mid) ZOOMS;
BENCHMARK(BM_RedrawMode2_end) ZOOMS;
BENCHMARK(BM_RedrawMode2_across) ZOOMS;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
