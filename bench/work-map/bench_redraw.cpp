// Redraw time of the coverage map on a large field: steps 7 and 8 of the
// redraw (background, coverage, frame, vehicle) into a 1016 x 560 picture,
// and the hand-over of the picture.
//
//   bench_work_map --benchmark_filter=Redraw
//
// Fields: serpentine passes 1000 m long one 18 m boom width apart, 10 fixes
// per second at 10 km/h, spraying on in the passes, a 30 m stretch at 14 km/h
// every 250 m (red with MAX_SPEED 12). Vehicle positions: "mid" in the middle
// of the field with worked strips on every side, "end" at the newest point.
#include "FieldGen.h"
#include "work/map/CoverageMap.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

using namespace kv::work;
using namespace kv::work::bench;

namespace {

struct Field {
    FieldSpec spec;
    TrackStore track;
    std::size_t count = 0;
};

Field& field(std::size_t count)
{
    static std::map<std::size_t, std::unique_ptr<Field>> fields;
    auto& f = fields[count];
    if (!f) {
        f = std::make_unique<Field>();
        f->count = count;
        f->spec.passLength = count > 1000000 ? 3000 : 1000;
        makeField(f->spec, count, f->track);
    }
    return *f;
}

// The point in the middle of the middle pass.
std::size_t middlePoint(const FieldSpec& s, std::size_t count)
{
    const double step = s.speed / 3.6 / s.rateHz;
    const double cycle = s.passLength + M_PI * s.width / 2;
    const double total = double(count) * step;
    const double passes = std::floor(total / cycle);
    const double at = std::floor(passes / 2) * cycle + s.passLength / 2;
    return std::size_t(at / step);
}

// turn: gons added to the vehicle's heading (100: facing across the passes,
// as in a headland turn; 50: at a slant). plain: the per-point loop instead.
void runRedraw(benchmark::State& state, std::size_t count, bool middle, double turn = 0, bool plain = false)
{
    Field& f = field(count);
    const double zoom = double(state.range(0));
    const std::size_t at = middle ? middlePoint(f.spec, count) : count - 1;
    const Pose pose = poseAt(f.spec, at);

    CoverageMap map;
    QImage shown = map.CreateMapBuffer(QSize(1016, 560));
    MapInput in;
    in.track = &f.track;
    in.trackCount = count;
    in.UTM_X = pose.x;
    in.UTM_Y = pose.y;
    in.AZIMUT = std::fmod(pose.azimut + turn, 400);
    in.WIDTH = f.spec.width;
    in.WidthK = 1.0;
    in.Zoom = zoom;
    in.MinSpeed = 5;
    in.MaxSpeed = 12;
    in.CourseLine = true;
    map.DayMode = true;
    map.useReferencePass = plain;
    map.Draw(in); // builds the block index once, as the first redraw after start-up does
    shown = map.TakePicture(std::move(shown));
    for (auto _ : state) {
        map.Draw(in);
        shown = map.TakePicture(std::move(shown));
        benchmark::DoNotOptimize(shown.constBits());
    }
    const CoverageStats& st = map.lastStats();
    state.counters["visited"] = double(st.visited);
    state.counters["drawn"] = double(st.drawn);
    state.counters["painted"] = double(st.painted);
}

void BM_Redraw900k_mid(benchmark::State& s) { runRedraw(s, 900000, true); }
void BM_Redraw900k_end(benchmark::State& s) { runRedraw(s, 900000, false); }
void BM_Redraw900k_mid_across(benchmark::State& s) { runRedraw(s, 900000, true, 100); }
void BM_Redraw900k_mid_slant(benchmark::State& s) { runRedraw(s, 900000, true, 50); }
void BM_Redraw900k_mid_plainLoop(benchmark::State& s) { runRedraw(s, 900000, true, 0, true); }
void BM_Redraw9M_mid(benchmark::State& s) { runRedraw(s, 9000000, true); }
void BM_Redraw9M_end(benchmark::State& s) { runRedraw(s, 9000000, false); }

#define ZOOMS ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Redraw900k_mid) ZOOMS;
BENCHMARK(BM_Redraw900k_end) ZOOMS;
BENCHMARK(BM_Redraw900k_mid_across) ZOOMS;
BENCHMARK(BM_Redraw900k_mid_slant) ZOOMS;
BENCHMARK(BM_Redraw900k_mid_plainLoop)->Arg(1)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw9M_mid) ZOOMS;
BENCHMARK(BM_Redraw9M_end) ZOOMS;

// Building the index over a whole stored track (once, at the first redraw).
void BM_IndexBuild(benchmark::State& state)
{
    Field& f = field(std::size_t(state.range(0)));
    for (auto _ : state) {
        BlockIndex index;
        index.sync(f.track, f.count);
        benchmark::DoNotOptimize(index.indexed());
    }
}
BENCHMARK(BM_IndexBuild)->Arg(900000)->Unit(benchmark::kMillisecond);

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
