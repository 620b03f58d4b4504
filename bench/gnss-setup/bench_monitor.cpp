// How the monitor keeps up with a receiver and what a terminal left open
// costs. Run: bench_gnss_setup [--benchmark_filter=...]
#include "core/SatelliteMonitor.h"
#include "core/SettingSteps.h"
#include "core/SkyPlot.h"

#include <QByteArray>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace kv::gps;

namespace {

QByteArray sentence(const QByteArray& body)
{
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

// One second of a 10 Hz receiver: per fix RMC, GGA, two GSA, 3 GPS and
// 2 GLONASS GSV messages (12 + 8 satellites).
QByteArray oneSecond()
{
    QByteArray out;
    for (int fix = 0; fix < 10; ++fix) {
        const QByteArray t = "0905" + QByteArray::number(10 + fix) + ".00";
        out += sentence("GNRMC," + t + ",A,5530.0000,N,03736.0000,E,4.3,12.5,111226,,,A");
        out += sentence("GNGGA," + t + ",5530.0000,N,03736.0000,E,4,20,0.8,150.0,M,14.0,M,1.0,0001");
        out += sentence("GNGSA,A,3,01,03,07,08,11,14,17,19,22,28,30,32,1.5,0.8,1.2");
        out += sentence("GNGSA,A,3,65,66,72,73,74,80,81,88,,,,,1.5,0.8,1.2");
        for (int m = 1; m <= 3; ++m) {
            QByteArray body = "GPGSV,3," + QByteArray::number(m) + ",12";
            for (int j = 0; j < 4; ++j)
                body += "," + QByteArray::number(4 * (m - 1) + j + 1) + ",45,120,40";
            out += sentence(body);
        }
        for (int m = 1; m <= 2; ++m) {
            QByteArray body = "GLGSV,2," + QByteArray::number(m) + ",08";
            for (int j = 0; j < 4; ++j)
                body += "," + QByteArray::number(65 + 4 * (m - 1) + j) + ",30,200,35";
            out += sentence(body);
        }
    }
    return out;
}

// The stream of one second handed to the monitor in reads of at most kReadBytes.
void BM_MonitorOneSecondAt10Hz(benchmark::State& state)
{
    const QByteArray stream = oneSecond();
    SatelliteMonitor monitor;
    TerminalText terminal;
    PositionReport report;
    const SatelliteMonitor::Context context{false, state.range(0) ? int(ModeRtk) : int(ModeGnss)};
    for (auto _ : state) {
        for (qsizetype at = 0; at < stream.size(); at += SatelliteMonitor::kReadBytes)
            monitor.feed(QByteArrayView(stream).sliced(at, qMin<qsizetype>(SatelliteMonitor::kReadBytes, stream.size() - at)),
                         context, terminal, report);
        benchmark::DoNotOptimize(monitor.plotRedraws());
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["stream_bytes_per_s"] = double(stream.size());
}
BENCHMARK(BM_MonitorOneSecondAt10Hz)->Arg(0)->Arg(1)->ArgName("rtk");

void BM_SkyPlotRedraw(benchmark::State& state)
{
    SatelliteTable gps;
    SatelliteTable glonass;
    gps.count = glonass.count = kTablePlaces;
    for (int i = 0; i < kTablePlaces; ++i) {
        gps.entries[size_t(i)] = {i + 1, 5 * i, 22 * i, i % 3 ? 40 : 0};
        glonass.entries[size_t(i)] = {65 + i, 80 - 5 * i, 360 - 22 * i, 30};
    }
    QImage image;
    for (auto _ : state) {
        drawSkyPlot(image, gps, glonass);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SkyPlotRedraw)->Unit(benchmark::kMicrosecond);

// A terminal left open: a day at 115200 baud is about 1 GB; what it keeps
// (kept_chars) stays at its capacity however much went through.
void BM_TerminalLeftOpen(benchmark::State& state)
{
    const QString chunk = QString::fromLatin1(oneSecond().left(1500));
    const qint64 megabytes = state.range(0);
    qsizetype kept = 0;
    for (auto _ : state) {
        TerminalText terminal;
        for (qint64 done = 0; done < megabytes * 1024 * 1024; done += chunk.size())
            terminal.append(chunk);
        kept = terminal.text().size();
        benchmark::DoNotOptimize(kept);
    }
    state.SetBytesProcessed(state.iterations() * megabytes * 1024 * 1024);
    state.counters["kept_chars"] = double(kept);
    state.counters["capacity_chars"] = double(TerminalText::kDefaultCapacity);
}
BENCHMARK(BM_TerminalLeftOpen)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The sky plot draws text, which needs the application's fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
