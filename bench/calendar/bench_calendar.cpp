// kvCalendar's figures: PolygonArea of large boundaries (time and memory),
// the scanline count against a plain full raster, LoadFieldList of a large
// registry. Run on the offscreen platform (the list screen needs one).
#include "CalendarData.h"

#include "calendar/core/FieldListModel.h"
#include "calendar/core/PolygonArea.h"
#include "calendar/ui/TfmCalendar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace kv::calendar;
using namespace kv::bench;

namespace {

constexpr int kCorners = 4000;

// An installation folder with one field whose measurement 1 is the boundary.
class Install {
public:
    Install()
        : old_(QDir::currentPath())
    {
        QDir::setCurrent(dir_.path());
        QDir().mkpath(QStringLiteral("_base/0"));
    }
    ~Install() { QDir::setCurrent(old_); }
    void write(const QString& rel, const QByteArray& bytes)
    {
        QFile f(rel);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }

private:
    QTemporaryDir dir_;
    QString old_;
};

void reportMemory(benchmark::State& state, long long before)
{
    state.counters["peak_extra_KiB"] = double(peakMemory() - before) / 1024.0;
}

// PolygonArea(1) of the current field: reading the track, rasterising, counting.
void BM_PolygonArea(benchmark::State& state)
{
    const double side = double(state.range(0)); // metres
    Install install;
    install.write("_base/base.ini", "[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=A\r\nVisible=true\r\n");
    install.write("_base/0/GBASE.txt", trackFile(fieldBoundary(side, kCorners)));
    resetPeakMemory();
    const long long before = residentMemory();
    double area = 0;
    for (auto _ : state) {
        area = PolygonArea(1);
        benchmark::DoNotOptimize(area);
    }
    reportMemory(state, before);
    state.counters["area_m2"] = area;
    state.counters["px_per_m"] = planRaster(fieldBoundary(side, kCorners)).scale;
}
BENCHMARK(BM_PolygonArea)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same through the list screen: the progress panel follows the track
// lines and the rows, and window events run, as on the panel.
void BM_PolygonAreaOnScreen(benchmark::State& state)
{
    const double side = double(state.range(0)); // metres
    Install install;
    install.write("_base/base.ini", "[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=A\r\nVisible=true\r\n");
    install.write("_base/0/GBASE.txt", trackFile(fieldBoundary(side, kCorners)));
    TfmCalendar form;
    form.show();
    for (auto _ : state)
        benchmark::DoNotOptimize(form.PolygonArea(1));
}
BENCHMARK(BM_PolygonAreaOnScreen)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The pixel count alone, by scanline and by a full raster, on the same plan.
void BM_CountScanline(benchmark::State& state)
{
    const RasterPlan plan = planRaster(fieldBoundary(double(state.range(0)), kCorners));
    resetPeakMemory();
    const long long before = residentMemory();
    std::uint64_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = countCoveredPixels(plan.vertices, plan.width, plan.height));
    reportMemory(state, before);
    state.counters["pixels"] = double(n);
}
BENCHMARK(BM_CountScanline)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CountFullRaster(benchmark::State& state)
{
    const RasterPlan plan = planRaster(fieldBoundary(double(state.range(0)), kCorners));
    resetPeakMemory();
    const long long before = residentMemory();
    std::uint64_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = countCoveredPixelsFullRaster(plan.vertices, plan.width, plan.height));
    reportMemory(state, before);
    state.counters["pixels"] = double(n);
    // Same count, or the comparison means nothing.
    if (n != countCoveredPixels(plan.vertices, plan.width, plan.height))
        state.SkipWithError("full raster and scanline counts differ");
}
BENCHMARK(BM_CountFullRaster)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

// LoadFieldList of a registry with n fields: the list model alone, and the
// list screen (model and grid).
void BM_LoadFieldList(benchmark::State& state)
{
    Install install;
    install.write("_base/base.ini", registry(int(state.range(0))));
    FieldListModel model;
    for (auto _ : state)
        model.LoadFieldList();
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_LoadFieldList)->Arg(2000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LoadFieldListScreen(benchmark::State& state)
{
    Install install;
    install.write("_base/base.ini", registry(int(state.range(0))));
    TfmCalendar form;
    form.show();
    for (auto _ : state) {
        form.LoadFieldList();
        QApplication::processEvents(); // the grid lays out and paints the new rows
    }
    state.counters["rows"] = form.fields().rowCount();
}
BENCHMARK(BM_LoadFieldListScreen)->Arg(2000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
