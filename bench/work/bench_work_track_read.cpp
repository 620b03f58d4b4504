// ReadTrack of generated track files: 900,000 records (MapSize 1) and
// 9,000,000 (MapSize 2). The files are made once into the build folder.
#include "BenchSupport.h"
#include "TrackGenerator.h"

#include "work/core/TrackFile.h"

#include <benchmark/benchmark.h>

using namespace kv::work;

namespace {

void BM_ReadTrack(benchmark::State& state)
{
    const auto records = std::size_t(state.range(0));
    const QString path = bench::ensureTrackFile(QStringLiteral(KV_BENCH_DATA), records);
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the track file");
        return;
    }
    // Files with more than 900,000 records are read with MapSize 2, the rest with MapSize 1.
    const int mapSize = records > 900000 ? 2 : 1;
    TrackReadResult r;
    for (auto _ : state) {
        TrackStore track;
        int progress = 0;
        // The progress callback only counts its calls; the two position arguments are ignored.
        r = ReadTrack(path, 1.0, mapSize, track, [&](qint64, qint64) { ++progress; });
        // Reading the last stored point's X keeps the read's result in use.
        benchmark::DoNotOptimize(track[r.records - 1].X);
        state.counters["progress_calls"] = progress;
        state.counters["bytes_per_point"] = double(track.bytesAllocated()) / double(r.records);
    }
    // Set after the loop, so these show the last repetition's read.
    state.counters["records"] = double(r.records);
    state.counters["skipped"] = double(r.skipped);
}

} // namespace

// Each repetition is one full read of the file; only the aggregates over the 7 runs are reported.
BENCHMARK(BM_ReadTrack)->Arg(900000)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTrack)->Arg(9000000)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
