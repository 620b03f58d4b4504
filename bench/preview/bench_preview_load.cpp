// How soon the track preview is ready to play a large field: the track of
// 900,000 records (MapSize 1) read with its recorded values, and the same
// plus the screen's first frame (map and tiles at 800 x 600). The track file
// is generated once into the build folder.
#include "BenchSupport.h"
#include "TrackGenerator.h"

#include "preview/core/PreviewField.h"
#include "preview/ui/TfmPreview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kv;

namespace {

// An installation whose current field 0 is the generated track.
QString installWith(QTemporaryDir& dir, std::size_t records)
{
    const QString track = work::bench::ensureTrackFile(QStringLiteral(KV_BENCH_DATA), records);
    if (track.isEmpty() || !QDir().mkpath(dir.filePath(QStringLiteral("_base/0"))))
        return {};
    if (!QFile::link(track, dir.filePath(QStringLiteral("_base/0/GBASE.txt"))))
        return {};
    QFile reg(dir.filePath(QStringLiteral("_base/base.ini")));
    if (!reg.open(QIODevice::WriteOnly) || reg.write("[Fields]\r\nCount=1\r\nCurrent=0\r\n") < 0)
        return {};
    return dir.path();
}

void BM_PreviewFieldLoad(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString inst = installWith(dir, std::size_t(state.range(0)));
    if (inst.isEmpty()) {
        state.SkipWithError("cannot prepare the field");
        return;
    }
    std::size_t count = 0;
    for (auto _ : state) {
        preview::PreviewField field;
        field.load(inst, preview::readPreviewSettings(inst));
        count = field.count();
        benchmark::DoNotOptimize(field.values(count - 1).PATH);
    }
    state.counters["records"] = double(count);
    state.counters["peak_rss_MB"] = double(work::bench::peakRssBytes()) / 1e6;
}

void BM_PreviewReadyToPlay(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString inst = installWith(dir, std::size_t(state.range(0)));
    if (inst.isEmpty()) {
        state.SkipWithError("cannot prepare the field");
        return;
    }
    for (auto _ : state) {
        preview::TfmPreview form(inst);
        form.resize(800, 600);
        if (!form.LoadField())
            state.SkipWithError("the field did not load");
        benchmark::DoNotOptimize(form.shown().path);
    }
}

} // namespace

BENCHMARK(BM_PreviewFieldLoad)->Arg(900000)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewReadyToPlay)->Arg(900000)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The screen is measured on the offscreen platform: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
