// A full fix at the receiver's rate on a large field: the reader's tick, the
// fix pipeline, the track line, the registry, the map redraw and the info
// tiles, for one minute of a 10 Hz receiver (gnss-sim on a pseudo-terminal)
// driving over a field that already holds 900 000 points.
//
//   bench_work_fix_rate --benchmark_filter=/60/   (two one-minute drives in real time)
//
// The reader handles every complete sentence of a 10 ms tick and skips a fix
// only when a newer RMC already waits behind it, so it keeps up when every
// tick, including those that redraw, ends before the next fix arrives.
// Reported: stored points against the fixes sent, the largest backlog seen
// after a tick, the RMC sentences handled and those skipped as stale, the
// buffer left at the end, and the times of the ticks that stored a point.
#include "FieldGen.h"

#include "common/Application.h"
#include "common/Cp1251.h"
#include "common/Platform.h"
#include "work/core/Projection.h"
#include "work/ui/TFGPS.h"
#include "work/ui/TFormSplash.h"
#include "work/ui/TFormWork.h"
#include "work/ui/WorkProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace kv::work;

namespace {

class QuickWaits : public kv::Platform {
public:
    void wait(int) override {} // the start-up's pauses for the receiver
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::size_t(p * double(v.size() - 1))];
}

void BM_FixAt10HzOnALargeField(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const std::size_t stored = std::size_t(state.range(1));
    // 0: RMC and GGA every fix with GSA and GSV once a second (the
    // simulator's default); 1: RMC and GGA only, as a receiver set to 10 Hz
    // by its base commands usually sends.
    const bool rmcGgaOnly = state.range(2) == 1;
    for (auto _ : state) {
        QTemporaryDir install;
        const QString old = QDir::currentPath();
        QDir::setCurrent(install.path());
        const QString link = install.filePath(QStringLiteral("gps"));
        QFile s(QStringLiteral("Settings.ini"));
        s.open(QIODevice::WriteOnly);
        s.write(kv::toCp1251(QStringLiteral("[CommPort]\r\nPort=%1\r\nBaudRate=115200\r\n"
                                            "[Settings]\r\nWidth=18\r\nMapSize=2\r\n"
                                            "[Functions]\r\nVIEW=1\r\nMIN_SPEED=5\r\nMAX_SPEED=12\r\nCOURSE_LINE=1\r\n"
                                            "[View]\r\nSPEED=1\r\nPATH=1\r\nAREA=1\r\nAZIMUT=1\r\nDATE=1\r\nTIME=1\r\n"
                                            "FREQ=1\r\nQUALITY=1\r\nFILL=1\r\nPDOP=1\r\n")
                                 .arg(link)));
        s.close();

        // The simulator drives north along the middle pass of the field, with
        // positions to 6 decimals of minutes as a 10 Hz receiver gives them.
        const double lat = 55.5, lon = 37.6;
        const PlanePoint start = projectToPlane(lon, lat, zoneMeridianFor(lon));
        QStringList args{QStringLiteral("--pty"), link, QStringLiteral("--baud"), QStringLiteral("115200"),
                   QStringLiteral("--rate"), QStringLiteral("10"), QStringLiteral("--scenario"), QStringLiteral("straight"),
                   QStringLiteral("--speed"), QStringLiteral("10"), QStringLiteral("--heading"), QStringLiteral("0"),
                   QStringLiteral("--lat"), QString::number(lat), QStringLiteral("--lon"), QString::number(lon),
                   QStringLiteral("--decimals"), QStringLiteral("6"),
                   QStringLiteral("--duration"), QString::number(seconds + 30)};
        if (rmcGgaOnly)
            args << QStringLiteral("--sentences") << QStringLiteral("RMC,GGA");
        QProcess sim;
        sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/gnss-sim"), args);
        sim.waitForStarted(5000);
        for (int i = 0; i < 400 && !QFileInfo::exists(link); ++i)
            QThread::msleep(5);
        if (!QFileInfo::exists(link)) {
            state.SkipWithError("gnss-sim did not start");
            return;
        }

        QuickWaits quick;
        kv::setPlatform(&quick);
        {
            // A 1016 x 560 map beside the tiles column.
            WorkProgram program(QSize(1016 + 185 + 8 + 160, 560 + 16));
            for (int i = 0; i < TFormSplash::kStartStages; ++i)
                program.splash->Timer1Timer();
            TFormWork& w = *program.work;
            bench::FieldSpec spec;
            spec.passLength = 1000;
            const double step = spec.speed / 3.6 / spec.rateHz;
            const double passes = std::floor(double(stored) * step / (spec.passLength + M_PI * spec.width / 2));
            spec.originX = start.easting - std::floor(passes / 2) * spec.width;
            spec.originY = start.northing - spec.passLength / 2;
            bench::makeField(spec, stored, w.work.aGBASE);
            w.work.state.TrackCount = int(stored);
            w.RedrawMap(); // the index is built once, as after reading a track

            // The reader's 10 ms timer, timed tick by tick.
            program.gps->tGPSread->stop();
            std::vector<double> fixMs;
            int ticks = 0, maxBacklog = 0, rmcHandled = 0;
            QTimer reader;
            reader.setInterval(TFGPS::kReadTickMs);
            QObject::connect(&reader, &QTimer::timeout, [&] {
                const int before = w.work.state.TrackCount;
                const GnssReader& rd = w.work.reader;
                const int rmcCount = rd.RmcCount;
                const double rmcCountTime = rd.RmcCountTime;
                QElapsedTimer t;
                t.start();
                program.gps->tGPSreadTimer();
                const double ms = double(t.nsecsElapsed()) / 1e6;
                ++ticks;
                const int backlog = w.work.reader.buffer().size();
                maxBacklog = std::max(maxBacklog, backlog);
                // A tick handled an RMC when its counter moved (or restarted
                // with a FREQ update).
                rmcHandled += rd.RmcCount != rmcCount || rd.RmcCountTime != rmcCountTime;
                if (w.work.state.TrackCount != before)
                    fixMs.push_back(ms);
            });
            reader.start();
            QEventLoop loop;
            QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
            loop.exec();
            reader.stop();

            state.counters["fixes_sent"] = double(seconds * 10);
            state.counters["points_stored"] = double(w.work.state.TrackCount - int(stored));
            state.counters["ticks_with_rmc"] = rmcHandled;
            state.counters["rmc_skipped_stale"] = double(w.work.reader.staleFixes());
            state.counters["ticks"] = ticks;
            state.counters["max_backlog_chars"] = maxBacklog;
            state.counters["buffer_at_end"] = w.work.reader.buffer().size();
            state.counters["fix_ms_median"] = percentile(fixMs, 0.5);
            state.counters["fix_ms_p99"] = percentile(fixMs, 0.99);
            state.counters["fix_ms_max"] = fixMs.empty() ? 0 : *std::max_element(fixMs.begin(), fixMs.end());
            state.counters["map_points_drawn"] = double(w.map.lastStats().drawn);
            state.counters["map_shapes_painted"] = double(w.map.lastStats().painted);
            w.FormClose();
        }
        kv::setPlatform(nullptr);
        sim.terminate();
        sim.waitForFinished(3000);
        QDir::setCurrent(old);
    }
}
// Arguments: seconds of driving, points already stored, sentence set.
BENCHMARK(BM_FixAt10HzOnALargeField)->Args({60, 900000, 0})->Args({60, 900000, 1})->Iterations(1)->Unit(benchmark::kSecond);
// A short run for a quick look (--benchmark_filter=/10/).
BENCHMARK(BM_FixAt10HzOnALargeField)->Args({10, 900000, 0})->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kv::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
