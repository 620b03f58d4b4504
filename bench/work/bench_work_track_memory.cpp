// Peak memory of the stored track: the whole process's peak resident size
// after reading 9,000,000 records, and what that is per point. Run alone,
// so the peak belongs to this measurement.
#include "BenchSupport.h"
#include "TrackGenerator.h"

#include "work/core/TrackFile.h"

#include <benchmark/benchmark.h>

using namespace kv::work;

namespace {

void BM_TrackMemory(benchmark::State& state)
{
    const auto records = std::size_t(state.range(0));
    const QString path = bench::ensureTrackFile(QStringLiteral(KV_BENCH_DATA), records);
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the track file");
        return;
    }
    const std::int64_t before = bench::rssBytes();
    for (auto _ : state) {
        TrackStore track;
        const TrackReadResult r = ReadTrack(path, 1.0, 2, track);
        const std::int64_t peak = bench::peakRssBytes();
        state.counters["points"] = double(r.records);
        state.counters["peak_rss_MB"] = double(peak) / 1e6;
        state.counters["rss_before_MB"] = double(before) / 1e6;
        state.counters["peak_growth_bytes_per_point"] = double(peak - before) / double(r.records);
        state.counters["track_bytes_per_point"] = double(track.bytesAllocated()) / double(r.records);
        state.counters["sizeof_TGBASE"] = double(sizeof(TGBASE));
    }
}

} // namespace

BENCHMARK(BM_TrackMemory)->Arg(9000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
