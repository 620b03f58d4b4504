// ExportKml of a 900,000-point track with 3 boundary measurements: both
// passes over the track, lines.kml, the measurement documents with their
// areas (the calendar's own polygon area), and the copies in _mail. The
// upload is not part of it. Reports the time per export and the process's
// peak resident memory.
#include "BenchTrack.h"

#include "calendar/core/PolygonArea.h"
#include "calendar/export/KmlExport.h"

#include "common/Platform.h"
#include "support/QuietGauge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024; // ru_maxrss is in kilobytes
}

// The installation folder with its track, made once for all repetitions.
struct Install {
    explicit Install(qint64 points)
        : track(kv::bench::writeBenchInstallation(dir.path(), {}, points, 3, 4000))
    {
    }
    QTemporaryDir dir;
    kv::bench::BenchTrack track;
};

void BM_ExportKml(benchmark::State& state)
{
    static Install install(state.range(0));
    const QString old = QDir::currentPath();
    QDir::setCurrent(install.dir.path());

    kv::bench::ExitOnErrorPlatform platform;
    kv::test::QuietGauge gauge;
    kv::calendar::KmlExport exporter(gauge, [](int k) { return kv::calendar::PolygonArea(k); });
    for (auto _ : state) {
        if (!exporter.ExportKml())
            state.SkipWithError("export did not go through");
    }
    state.counters["track_MB"] = double(install.track.bytes) / 1e6;
    state.counters["lines_kml_MB"] = double(QFileInfo(QStringLiteral("_base/0/lines.kml")).size()) / 1e6;
    state.counters["files"] = double(exporter.files().size());
    state.counters["peak_rss_MB"] = peakMegabytes();
    QDir::setCurrent(old);
}
BENCHMARK(BM_ExportKml)->Arg(900000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
