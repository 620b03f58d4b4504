// A receiver floods the line and then goes back to its normal output: how
// long until recording resumes after the flood, and how much memory the
// program holds meanwhile. The simulator sends 20 fixes a second over a
// USB-like line and, during the flood, 50 KB of noise before each fix
// (1 MB/s offered). kvWork's core runs as the program does: the 10 ms read
// timer in a Qt event loop, and a map redraw of 30 ms per recorded fix that
// lets window events run (so the port goes on reading while the reader
// waits). Run once per flood length; each is a separate process so the
// peak memory belongs to it:
//   bench_reader_flood --benchmark_filter='Flood/10/'
//   bench_reader_flood --benchmark_filter='Flood/60/'
#include "BenchSupport.h"

#include "common/Platform.h"
#include "work/core/FieldWork.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace kv::work;

namespace {

class QuickWaits : public kv::Platform {
public:
    void wait(int) override {} // the start-up's pauses for the receiver
};

// The screen: a redraw that takes 30 ms and lets events run meanwhile.
class SlowMap : public WorkUi {
public:
    std::function<void()> onDraw;
    void DrawMap() override
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30)
            QCoreApplication::processEvents();
        if (onDraw)
            onDraw();
    }
};

struct Sent {
    double lat = 0;
    double offsetS = 0;
};

const QStringList kCommon = {"--scenario", "straight", "--speed", "20", "--decimals", "6", "--rate", "20",
                             "--sentences", "RMC,GGA", "--start-time", "2026-12-11T09:05:07Z", "--seed", "5"};

void BM_Flood(benchmark::State& state)
{
    const int floodS = int(state.range(0));
    const double floodFrom = 3.0, floodTo = floodFrom + floodS, total = floodTo + 5.0;
    const QStringList options = kCommon
        + QStringList({"--duration", QString::number(total), "--fault",
                       QStringLiteral("noise=50000@%1+%2").arg(floodFrom).arg(floodS)});
    // The latitude of every fix, to know which one a record is.
    // Through a file read line by line, so the peak memory stays the reader's.
    std::vector<Sent> sent;
    {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/sent.nmea");
        QProcess::execute(QStringLiteral(KV_GNSS_SIM), QStringList({"--output", file}) + options);
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        int k = 0;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine(4096);
            const qsizetype at = line.indexOf("$GPRMC,");
            if (at < 0)
                continue;
            const QList<QByteArray> fields = line.mid(at).split(',');
            if (fields.size() > 3)
                sent.push_back({fields[3].toDouble(), k++ / 20.0});
        }
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        QuickWaits quick;
        kv::setPlatform(&quick);
        const QString link = dir.path() + QStringLiteral("/gps");
        QProcess sim;
        sim.start(QStringLiteral(KV_GNSS_SIM), QStringList({"--pty", link, "--delivery", "usb"}) + options);
        while (!QFileInfo::exists(link))
            QThread::msleep(1);
        QElapsedTimer clock; // about the simulator's own start
        clock.start();
        QFile settings(dir.path() + QStringLiteral("/Settings.ini"));
        settings.open(QIODevice::WriteOnly);
        settings.write("[CommPort]\r\nPort=" + link.toUtf8() + "\r\nBaudRate=115200\r\n[Settings]\r\nWidth=18\r\n");
        settings.close();

        SlowMap ui;
        std::vector<std::pair<double, double>> records; // wall s, latitude
        FieldWork work(ui, dir.path());
        ui.onDraw = [&] { records.push_back({clock.elapsed() / 1000.0, work.aView[view::LAT].Value}); };
        work.StartUp();
        const std::int64_t rssStart = bench::rssBytes();
        std::int64_t rssEarly = 0, rssLate = 0;
        qint64 mostHeld = 0;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            work.reader.tGPSreadTimer();
            mostHeld = std::max(mostHeld, work.reader.port().held());
            const double now = clock.elapsed() / 1000.0;
            if (!rssEarly && now > floodFrom + 2)
                rssEarly = bench::rssBytes();
            if (now < floodTo)
                rssLate = bench::rssBytes();
        });
        tick.start();
        QEventLoop loop;
        QTimer::singleShot(int((total + 1) * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        tick.stop();
        work.reader.StopGnss();
        sim.terminate();
        sim.waitForFinished(3000);
        kv::setPlatform(nullptr);

        // Which fix each record is, by its latitude.
        int after = 0, afterSent = 0;
        double resume = -1;
        for (const Sent& s : sent)
            afterSent += s.offsetS >= floodTo;
        std::vector<bool> seen(sent.size());
        for (const auto& [wall, lat] : records) {
            const auto it = std::find_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.lat == lat; });
            if (it == sent.end())
                continue;
            seen[std::size_t(it - sent.begin())] = true;
            if (it->offsetS < floodTo)
                continue;
            ++after;
            if (resume < 0)
                resume = wall - floodTo;
        }
        // The fixes after the flood that were not recorded, by their time.
        double firstMissed = -1, lastMissed = -1;
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (sent[i].offsetS >= floodTo && !seen[i]) {
                if (firstMissed < 0)
                    firstMissed = sent[i].offsetS;
                lastMissed = sent[i].offsetS;
            }
        // A fix is skipped when a newer one already waits (a late tick).
        state.counters["stale_fixes_skipped"] = double(work.reader.staleFixes());
        state.counters["missed_after_flood_from_s"] = firstMissed;
        state.counters["missed_after_flood_to_s"] = lastMissed;
        state.counters["flood_s"] = floodS;
        state.counters["seconds_to_resume"] = resume;
        state.counters["fixes_after_flood_sent"] = afterSent;
        state.counters["fixes_after_flood_recorded"] = after;
        state.counters["records_in_all"] = double(records.size());
        state.counters["peak_rss_MB"] = double(bench::peakRssBytes()) / 1e6;
        state.counters["rss_before_flood_MB"] = double(rssStart) / 1e6;
        state.counters["rss_2s_into_flood_MB"] = double(rssEarly) / 1e6;
        state.counters["rss_at_flood_end_MB"] = double(rssLate) / 1e6;
        state.counters["most_held_by_port_layer_bytes"] = double(mostHeld);
    }
}

} // namespace

BENCHMARK(BM_Flood)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
