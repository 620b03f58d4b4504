// The setup program's satellite monitor on arbitrary port bytes: the NMEA
// splitter, the GSV tables and bars, the GSA DOP line, the RMC values of the
// position report, the sky plot and the terminal, in reads of the size the
// first byte chooses. Whatever comes, the tables keep to their places and
// the terminal to its capacity.
#include "FuzzSupport.h"

#include "core/SatelliteMonitor.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kv::fuzz::app();
    kv::fuzz::fakePlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kv::gps;
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const QByteArrayView input = kv::fuzz::bytesOf(data + 1, size - 1);

    SatelliteMonitor monitor;
    TerminalText terminal(4096);
    PositionReport report;
    SatelliteMonitor::Context context;
    context.terminalVisible = (mode & 1) != 0;
    context.mode = (mode >> 1) % 3;

    const qsizetype piece = std::min<qsizetype>(SatelliteMonitor::kReadBytes, 1 + (mode >> 3) * 8);
    for (qsizetype at = 0; at < input.size(); at += piece)
        monitor.feed(input.sliced(at, std::min(piece, input.size() - at)), context, terminal, report);

    for (const SatelliteTable* t : {&monitor.gps(), &monitor.glonass()})
        if (t->count < 0)
            std::abort();
    if (monitor.splitter().sentence().size() > NmeaSplitter::kMaxSentence + 2)
        std::abort();
    if (terminal.text().size() > terminal.capacity())
        std::abort();
    PositionReport::summary("$GPGSV", monitor.gps());
    PositionReport::summary("$GLGSV", monitor.glonass());
    report.takeGga(monitor.gps(), monitor.glonass());
    report.fields("1", "2");
    PositionReport::dateValue(report.date());
    PositionReport::timeValue(report.time());
    return 0;
}
