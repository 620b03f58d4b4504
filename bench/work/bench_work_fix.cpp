// One RMC sentence from the port buffer through the reader, the fix
// pipeline, the track file and the storing half of the map redraw (no
// drawing), with a registry of 10 and of 2,000 fields. The installation
// folder is on the build disk ("disk") or in /dev/shm ("tmpfs"), to show
// what the file system's flush to disk costs on top of the program's work.
// The track's syncs: "sync" as the program does them at 10 fixes a second
// (one per 10 records), "nosync" none at all, "everyrecord" one per record;
// real time and CPU time per fix tell what they cost.
#include "BenchSupport.h"

#include "work/core/FieldWork.h"
#include "work/core/Projection.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace kv::work;

namespace {

// RMC sentences of a drive north at 12 km/h, 10 a second.
std::vector<QByteArray> sentences(int count)
{
    std::vector<QByteArray> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const double latMin = 30.0 + i * (12 / 3.6 / 10) / 1855.3; // minutes of latitude
        const int cs = i * 10;
        const int sec = cs / 100;
        char body[160];
        std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.%02d,A,55%07.4f,N,03736.0000,E,6.48,0.0,010624,,,A",
                      9 + sec / 3600 % 12, sec / 60 % 60, sec % 60, cs % 100, latMin);
        unsigned sum = 0;
        for (const char* p = body; *p; ++p)
            sum ^= static_cast<unsigned char>(*p);
        char line[200];
        std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
        out.emplace_back(line);
    }
    return out;
}

void BM_RmcThroughPipeline(benchmark::State& state)
{
    const int fields = int(state.range(0));
    const bool tmpfs = state.range(1) != 0;
    const int syncMode = int(state.range(2)); // 0 none, 1 as at 10 Hz, 2 every record
    QTemporaryDir dir(tmpfs ? QStringLiteral("/dev/shm/kvbench-XXXXXX")
                            : QStringLiteral(KV_BENCH_DATA "/fix-XXXXXX"));
    if (!QDir().mkpath(QStringLiteral(KV_BENCH_DATA)) || !dir.isValid()) {
        state.SkipWithError("no installation folder");
        return;
    }
    bench::writeRegistry(dir.path(), fields);
    QFile settings(dir.path() + QStringLiteral("/Settings.ini"));
    settings.open(QIODevice::WriteOnly);
    settings.write("[Settings]\r\nWidth=18\r\nMapSize=1\r\nTimeShift=3\r\n");
    settings.close();

    WorkUi ui;
    FieldWork work(ui, dir.path());
    work.CreateWorkForm();
    work.LoadSaves();
    work.ReadGnssSettings();
    work.PrepareInterface();
    work.LoadTrack();
    work.aView[view::FILL].Value = 1;
    work.aView[view::QUALITY].Value = 4;
    // Here fixes come as fast as they can: a second's worth at 10 Hz is 10 records.
    TrackSyncPolicy policy;
    policy.intervalMs = syncMode == 0 ? 0 : 1000;
    policy.records = syncMode == 2 ? 1 : 10;
    work.trackWriter.setSyncPolicy(policy);

    static const std::vector<QByteArray> rmc = sentences(200000);
    std::size_t next = 0;
    for (auto _ : state) {
        work.reader.PollWith(rmc[next]);
        next = (next + 1) % rmc.size();
    }
    state.counters["points"] = work.state.TrackCount;
    state.counters["syncs"] = double(work.trackWriter.syncs());
    state.counters["fixes_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    static const char* const kSync[] = {"nosync", "sync", "everyrecord"};
    state.SetLabel(std::string(tmpfs ? "tmpfs " : "disk ") + kSync[syncMode]);
}

} // namespace

BENCHMARK(BM_RmcThroughPipeline)
    ->ArgsProduct({{10, 2000}, {0, 1}, {0, 1, 2}})
    ->ArgNames({"fields", "tmpfs", "sync"})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->UseRealTime(); // the flush to disk is waiting, not computing

BENCHMARK_MAIN();
