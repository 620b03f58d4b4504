#include "GnssReader.h"

#include "DecimalParse.h"
#include "FieldWork.h"
#include "Projection.h"
#include "TextAssign.h"

#include "common/IniFile.h"
#include "common/InstallPath.h"
#include "common/Platform.h"
#include "common/ReceiverCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv::work {
namespace {

constexpr double kKnotsToKmh = 1.852;
// Receivers stop reporting above 1000 knots; anything faster is a damaged
// sentence, not a vehicle.
constexpr double kMaxSpeedKmh = 1000 * kKnotsToKmh;

// A value that a receiver can send: finite, a position on the globe (NMEA
// ddmm.mmmm, beyond the poles or the date line is damage), a speed below
// the receivers' own limit. One such value would otherwise blow up a
// field's path and area and go into its track for good.
bool possible(int entry, double value)
{
    if (!std::isfinite(value))
        return false;
    switch (entry) {
    case view::LAT:
        return std::abs(nmeaToDegrees(value)) <= 90;
    case view::LONG:
        return std::abs(nmeaToDegrees(value)) <= 180;
    case view::SPEED:
        return std::abs(value) <= kMaxSpeedKmh;
    default:
        return true;
    }
}

bool isGga(std::string_view w)
{
    return w == "$GPGGA" || w == "$GNGGA";
}

// Clears ReadBusy however a tick ends.
struct BusyGuard {
    bool& flag;
    explicit BusyGuard(bool& f)
        : flag(f)
    {
        flag = true;
    }
    ~BusyGuard() { flag = false; }
};

} // namespace

GnssReader::GnssReader(FieldWork& work)
    : work_(work)
{
}

void GnssReader::reset()
{
    buffer_.clear();
    ReadBusy = false;
    NoDataCount = 0;
    RmcCount = 0;
    RmcTime = 0;
    RmcCountTime = 0;
    RmcValid = false;
    BadFieldCount = 0;
    ReceiverLost = false;
    reopening_ = false;
    staleFixes_ = 0;
    work_.fix = FixState{};
}

void GnssReader::setTimer(bool on)
{
    timerEnabled_ = on;
    work_.ui.SetReadTimer(on);
}

void GnssReader::debugLabel(int n, const QString& text)
{
    if (work_.state.DebugMode)
        work_.ui.DebugLabel(n, text);
}

void GnssReader::StartGnss()
{
    WorkUi& ui = work_.ui;
    Platform& pf = platform();
    const QString settingsFile = work_.settingsPath();

    // The port layer opens and sets the line up in one step and tells which
    // of the two failed. Each message is red from its first paint: the wait
    // after it paints nothing.
    QString why;
    if (!port_.open(PortName, BaudRate, &why, settingsFile)) {
        const bool opened = port_.failure() == SerialPort::Failure::Setup;
        if (!opened) {
            ui.SplashStatusColour(QColor(255, 0, 0));
            ui.SplashStatus(QStringLiteral("Не удалось открыть порт GPS..."));
            pf.wait(kFailWaitMs);
        }
        ui.SplashStatusColour(QColor(255, 0, 0));
        ui.SplashStatus(QStringLiteral("Не удалось настроить порт GPS..."));
        // The screen keeps its short texts; the log and stderr say which
        // device the name stood for and why it failed.
        logPort(QStringLiteral("Приемник GPS не найден: порт %1 %2: %3")
                    .arg(PortName.isEmpty() ? QStringLiteral("(не задан)") : PortName,
                         opened ? QStringLiteral("не настроен") : QStringLiteral("не открыт"), why));
        pf.wait(kFailWaitMs);
        ui.ShowStatus(QStringLiteral("НЕ НАЙДЕН GNSS ПРИЕМНИК"));
        // A receiver not plugged in yet (or held by another program) is
        // looked for until it comes; a line that cannot be set up, or no
        // port named, is a setting to correct, not something to wait for.
        if (!opened && !PortName.trimmed().isEmpty()) {
            reopening_ = true;
            nextOpenTick_ = pf.tickCount() + kReopenMs;
            ReadBusy = false;
            setTimer(true);
        }
        return;
    }
    if (!port_.lockNote().isEmpty())
        logPort(port_.lockNote());

    configureReceiver(true);
    ReadBusy = false;
    setTimer(true);
}

void GnssReader::configureReceiver(bool atStart)
{
    WorkUi& ui = work_.ui;
    Platform& pf = platform();
    const IniDocument settings = IniFile(work_.settingsPath()).load();
    const QString freq = settings.readString(u"GPS", u"FREQ", QString()).trimmed();

    if (atStart) {
        ui.SplashStatus(QStringLiteral("Включаем приемник GPS..."));
        pf.wait(kStepWaitMs);
    }

    const int current = settings.readInteger(u"GPS", u"CURRENT", 0);
    if (current != 0) {
        const IniDocument gps = IniFile(installPath(work_.installDir, u"\\gps.ini")).load();
        if (atStart) {
            ui.SplashStatus(QStringLiteral("Настраиваем приемник GPS..."));
            pf.wait(kStepWaitMs);
        }
        // An invalid "#" value stops the configuration there: sending the
        // commands after it could leave the receiver half set up in a way
        // nobody intended.
        auto send = [&](const QString& value) {
            const auto bytes = encodeCommand(value);
            if (!bytes)
                return false;
            if (!bytes->isEmpty())
                SendCommand(*bytes);
            return true;
        };
        if (atStart)
            for (const QString& entry : cutCommands(gps, current, freq, false))
                ui.LogLine(cutCommandLine(entry));
        bool ok = send(rateCommand(gps, current, freq));
        const ReceiverType receiver = readReceiver(gps, current);
        for (int i = 0; ok && i < kCommandSlots; ++i)
            ok = send(receiver.baseConfig[std::size_t(i)]);
    }
}

void GnssReader::logPort(const QString& line)
{
    work_.ui.LogLine(line);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

void GnssReader::loseReceiver()
{
    const QString why = port_.lostReason();
    port_.close();
    reopening_ = true;
    nextOpenTick_ = platform().tickCount() + kReopenMs;
    ReceiverLost = true;
    // A sentence cut off by the loss must not be joined to the first one
    // after the return.
    buffer_.clear();
    NoDataCount = 0;
    RmcCount = 0;
    RmcCountTime = 0;
    // Where the vehicle went meanwhile is unknown: the first fix after the
    // return starts afresh, as after a restart, instead of counting a
    // straight line across the gap as driven (and sprayed).
    const int zone = work_.fix.ZoneMeridian;
    work_.fix = FixState{};
    work_.fix.ZoneMeridian = zone;
    logPort(QStringLiteral("Связь с приемником GNSS потеряна: порт %1: %2").arg(PortName, why));
    work_.ui.ShowStatus(QStringLiteral("НЕТ СИГНАЛА ОТ GNSS ПРИЕМНИКА"));
    work_.ui.DrawInfoTiles();
}

void GnssReader::reopen()
{
    Platform& pf = platform();
    const qint64 now = pf.tickCount();
    if (now < nextOpenTick_)
        return;
    nextOpenTick_ = now + kReopenMs;
    // The bar keeps saying why nothing comes, whatever covered it meanwhile.
    work_.ui.ShowStatus(ReceiverLost ? QStringLiteral("НЕТ СИГНАЛА ОТ GNSS ПРИЕМНИКА")
                                     : QStringLiteral("НЕ НАЙДЕН GNSS ПРИЕМНИК"));
    if (!port_.open(PortName, BaudRate, nullptr, work_.settingsPath()))
        return; // still away: the next attempt says nothing new
    reopening_ = false;
    NoDataCount = 0;
    logPort(QStringLiteral("Приемник GNSS подключен: порт %1").arg(PortName));
    if (!port_.lockNote().isEmpty())
        logPort(port_.lockNote());
    // A receiver that lost its power lost the settings it was sent.
    configureReceiver(false);
}

void GnssReader::StopGnss()
{
    setTimer(false);
    reopening_ = false;
    port_.close();
    // No tick will sync what the last fixes wrote.
    work_.FlushTrack();
}

QByteArray GnssReader::ReadPort()
{
    return port_.read(std::max(buffer_.room(), kReadMax), kReadTimeoutMs);
}

void GnssReader::SendCommand(const QByteArray& bytes)
{
    port_.write(bytes);
    platform().wait(kCommandWaitMs);
}

void GnssReader::PollGnss()
{
    BusyGuard busy(ReadBusy);
    if (reopening_) {
        reopen();
        return; // the next tick reads
    }
    const QByteArray got = ReadPort();
    PollWith(got, port_.takeDropped());
    if (port_.lost())
        loseReceiver();
}

void GnssReader::PollWith(QByteArrayView received, qint64 portDropped)
{
    BusyGuard busy(ReadBusy);
    if (!received.isEmpty()) {
        NoDataCount = 0;
    } else if (++NoDataCount > kNoDataTicks) {
        work_.ui.ShowStatus(QStringLiteral("НЕТ СИГНАЛА ОТ GNSS ПРИЕМНИКА"));
    }
    // Data dropped here or in the port: the program could not keep up.
    if (buffer_.append(received) > 0 || portDropped > 0)
        work_.ui.ShowStatus(QStringLiteral("БУФФЕР ПОРТА ПЕРЕПОЛНЕН"));
    if (work_.state.DebugMode)
        debugLabel(9, QStringLiteral("Буффер: ") + QString::number(buffer_.size()));
    // Everything complete; the buffer's size bounds the work of one tick.
    while (buffer_.takeSentence())
        handleSentence();
    // Records written by this tick's fix or before wait at most a second
    // for the disk, also once the vehicle stands and no record follows.
    work_.KeepTrackDurable();
}

bool GnssReader::SetViewFromField(int entry, std::string_view field)
{
    TView& v = work_.aView[entry];
    if (entry == view::DATE || entry == view::TIME || entry == view::PDOP) {
        assignBytes(v.Text, field);
        return true;
    }
    double value = 0;
    bool ok = true;
    const std::string_view t = trimBlanks(field);
    if (!t.empty() && t.front() != '*') {
        ok = parseDecimal(t, &value);
        if (ok && entry == view::SPEED)
            value *= kKnotsToKmh;
        if (ok && !possible(entry, value))
            ok = false; // a bad field like one that is not a number
        if (!ok)
            value = 0;
    }
    v.Value = value;
    return ok;
}

void GnssReader::handleSentence()
{
    const std::string_view word = buffer_.field(0);
    const bool rmc = isRmcWord(word);
    const bool gga = !rmc && isGga(word);
    if (!rmc && !gga)
        return; // parsed like any other sentence, then ignored
    if (!NmeaChecksumOk(buffer_.sentence()))
        return;
    ReceiverLost = false; // it speaks again: what it says is current
    if (rmc)
        handleRmc();
    else
        handleGga();
}

void GnssReader::sentenceLabel(int n, bool dropped)
{
    if (dropped)
        ++BadFieldCount;
    if (!work_.state.DebugMode)
        return;
    QString text = QString::fromLatin1(buffer_.sentence().data(), qsizetype(buffer_.sentence().size()));
    if (BadFieldCount > 0)
        text += QStringLiteral("  отброшено: %1").arg(BadFieldCount);
    debugLabel(n, text);
}

bool GnssReader::handleRmc()
{
    // A field that is not a number, or not a possible value, drops the rest
    // of the sentence.
    const bool stored = SetViewFromField(view::SPEED, buffer_.field(7)) && SetViewFromField(view::DATE, buffer_.field(9))
        && SetViewFromField(view::TIME, buffer_.field(1)) && SetViewFromField(view::LAT, buffer_.field(3))
        && SetViewFromField(view::LONG, buffer_.field(5));
    sentenceLabel(6, !stored);
    if (!stored)
        return false;
    RmcValid = buffer_.field(2) == "A";

    const std::string_view time = trimBlanks(buffer_.field(1));
    if (!time.empty()) {
        ++RmcCount;
        double t = 0;
        if (!parseDecimal(time, &t))
            return false;
        RmcTime = t;
        if (RmcTime - RmcCountTime >= 1) {
            work_.aView[view::FREQ].Value = RmcCount;
            RmcCount = 0;
            RmcCountTime = RmcTime;
        } else if (RmcTime < RmcCountTime) {
            // The UTC day changed (hhmmss fell back): count from here on.
            RmcCount = 0;
            RmcCountTime = RmcTime;
        }
    }
    // Stale only when a newer fix is already here to take its place.
    if (buffer_.newerRmcWaiting())
        ++staleFixes_;
    else
        work_.pipeline.ProcessFix(RmcValid);
    return true;
}

void GnssReader::handleGga()
{
    const bool stored = SetViewFromField(view::TIME, buffer_.field(1)) && SetViewFromField(view::LAT, buffer_.field(2))
        && SetViewFromField(view::LONG, buffer_.field(4)) && SetViewFromField(view::QUALITY, buffer_.field(6))
        && SetViewFromField(view::PDOP, buffer_.field(8)) && SetViewFromField(view::HEIGHT, buffer_.field(9));
    sentenceLabel(7, !stored);
}

} // namespace kv::work
