// gnss-sim: a GNSS receiver on a serial line, for tests, demonstrations and
// training without a receiver in the room.

#include "Commands.h"
#include "Faults.h"
#include "Generator.h"
#include "Line.h"
#include "ModernSet.h"
#include "Options.h"
#include "Replay.h"
#include "Transmitter.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <unistd.h>

using namespace kv::sim;

namespace {

// Set by the signal handlers and polled by transmitPaced through its stop pointer; sig_atomic_t
// keeps the handler's write well-defined.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

// Prints the message after the program name and returns code, so main can return the call
// directly.
int fail(const std::string& message, int code)
{
    std::cerr << "gnss-sim: " << message << '\n';
    return code;
}

// Standing, and any value not listed, leaves the switch and gets the standing scenario at the end.
Scenario makeScenario(const Options& o)
{
    const GeoPoint start{o.latDeg, o.lonDeg};
    switch (o.scenario) {
    case ScenarioKind::Straight:
        return Scenario::straight(start, o.speedKmh, o.headingDeg);
    case ScenarioKind::Serpentine:
        return Scenario::serpentine(start, o.speedKmh, o.headingDeg, o.fieldLengthM, o.fieldWidthM, o.spacingM);
    case ScenarioKind::Standing:
        break;
    }
    return Scenario::standing(start, o.headingDeg);
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Exit codes: 0 for help and version, 2 for bad options, 1 for any failure after parsing.
    switch (parseOptions(args, o, error)) {
    case ParseOutcome::Help:
        std::cout << usageText();
        return 0;
    case ParseOutcome::Version:
        std::cout << "gnss-sim " << KV_VERSION << '\n';
        return 0;
    case ParseOutcome::Error:
        std::cerr << "gnss-sim: " << error << "\nTry 'gnss-sim --help' for the options.\n";
        return 2;
    case ParseOutcome::Run:
        break;
    }

    // The source of the fixes.
    std::unique_ptr<EpochSource> source;
    Generator* generator = nullptr;  // what the receiver commands change
    if (!o.replayPath.empty()) {
        std::vector<std::string> lines;
        if (!ReplaySource::readLog(o.replayPath, lines, error))
            return fail(error, 1);
        // The rate is passed only when given on the command line; otherwise it is 0.0.
        source = std::make_unique<ReplaySource>(lines, o.rateGiven ? o.rateHz : 0.0, o.loop);
    } else {
        GeneratorConfig g;
        g.scenario = makeScenario(o);
        // The rate is truncated to whole fixes per second; period is the fix interval in ms, e.g.
        // 5 Hz gives 200, and a start of 12345 ms rounds down to 12200.
        const int rate = static_cast<int>(o.rateHz);
        // Without a given start the clock starts now, on a whole fix interval.
        const UtcMs period = 1000 / rate;
        g.start = o.startTime ? *o.startTime : systemNowUtc() / period * period;
        g.rateHz = rate;
        g.talker = o.talker;
        g.glonass = o.glonass;
        g.rmc = o.rmc;
        g.gga = o.gga;
        g.gsa = o.gsa;
        g.gsv = o.gsv;
        g.decimals = o.decimals;
        g.quality = o.quality;
        g.profile = o.profile;
        g.qualityPlan = o.qualityPlan;
        g.altitudeM = o.altitudeM;
        g.seed = o.seed;

        auto make = [&]() -> std::unique_ptr<EpochSource> {
            if (o.modernSet)
                return std::make_unique<ModernGenerator>(g);
            return std::make_unique<Generator>(g);
        };
        // The probe is a separate source built from the same config, so the source actually sent
        // still starts at its first fix; USB delivery is skipped because it ignores the baud.
        if (o.paced() && !o.usb) {
            // Warn when a second of output does not fit the line: fixes will be dropped.
            std::unique_ptr<EpochSource> probeSource = make();
            EpochSource& probe = *probeSource;
            std::size_t bytes = 0;
            // Sums one second of output (rate fixes), with two more bytes per sentence, and
            // compares it with baud/10 bytes per second: at 9600 baud, more than 960 bytes gives
            // the warning.
            for (int i = 0; i < rate; ++i) {
                const Epoch e = *probe.next();
                for (const std::string& s : e.sentences)
                    bytes += s.size() + 2;
            }
            if (static_cast<double>(bytes) > o.baud / 10.0)
                std::cerr << "gnss-sim: warning: about " << bytes << " bytes per second do not fit " << o.baud
                          << " baud (" << o.baud / 10 << " bytes/s); fixes will be dropped. "
                          << "Lower --rate, raise --baud or use --sentences.\n";
        }
        if (o.modernSet) {
            // Its own sentence set and rate: the commands do not change it.
            source = make();
        } else {
            // Only a plain Generator is kept as generator for the receiver commands; with a replay
            // or the modern set it stays null.
            auto made = std::make_unique<Generator>(g);
            generator = made.get();
            source = std::move(made);
        }
    }

    FaultInjector faults(o.faults, o.seed);
    std::FILE* faultLog = nullptr;
    if (!o.faultLogPath.empty()) {
        faultLog = std::fopen(o.faultLogPath.c_str(), "w");
        if (!faultLog)
            return fail("cannot write the fault log " + o.faultLogPath, 1);
        // Each event becomes one line of offset in seconds, fault name and optional detail,
        // flushed at once so the log holds every event so far; the file is closed only after
        // transmission ends, since this callback writes to it.
        faults.onFault([faultLog](const FaultEvent& e) {
            std::fprintf(faultLog, "%.3f %s%s%s\n", e.offsetS, std::string(faultName(e.kind)).c_str(),
                         e.detail.empty() ? "" : " ", e.detail.c_str());
            std::fflush(faultLog);
        });
    }

    // SIGINT, SIGTERM and SIGHUP end paced transmission through g_stop; SIGPIPE is ignored so a
    // write to a closed pipe fails with an error instead of ending the process.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    TransmitStats stats;
    bool ok = true;
    if (o.paced()) {
        // openPty and openDevice take the path and the baud in different orders.
        std::unique_ptr<Line> line = o.line == LineKind::Pty ? Line::openPty(o.linePath, error, o.baud)
                                                             : Line::openDevice(o.linePath, o.baud, error);
        if (!line)
            return fail(error, 1);
        int listenFd = -1;
        if (!o.listenPath.empty()) {
            listenFd = open(o.listenPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (listenFd < 0)
                return fail("cannot write the listening file " + o.listenPath, 1);
        }
        if (line->isPty())
            std::cerr << "gnss-sim: " << o.linePath << " -> " << line->farEnd() << " at " << o.baud << " baud\n";
        ReceiverCommands commands(generator, o.baud);
        ok = transmitPaced(*source, faults, o.durationS, *line, o.baud, listenFd, &g_stop, stats, error, &commands,
                           Delivery{o.usb, o.packetBytes});
        if (listenFd >= 0)
            close(listenFd);
        if (stats.fixesDropped > 0)
            std::cerr << "gnss-sim: " << stats.fixesDropped << " fixes dropped: the line could not keep up\n";
    } else {
        int fd = STDOUT_FILENO;
        if (o.line == LineKind::File) {
            fd = open(o.linePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                return fail("cannot write " + o.linePath, 1);
        }
        ok = transmitUnpaced(*source, faults, o.durationS, fd, stats, error);
        // close can report a failed write of buffered data; it replaces the error only when
        // nothing failed before, so the first failure's message is kept.
        if (fd != STDOUT_FILENO && close(fd) != 0 && ok) {
            ok = false;
            error = "cannot write " + o.linePath;
        }
    }
    if (faultLog)
        std::fclose(faultLog);
    if (!ok)
        return fail(error, 1);
    return 0;
}
