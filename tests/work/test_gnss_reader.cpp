#include "NmeaText.h"
#include "WorkFixture.h"

#include "common/SerialPort.h"
#include "tests/support/Socat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace kv::work;
using namespace kv::work::test;

namespace {

class Reader : public WorkFixture {
protected:
    void SetUp() override { start(); }
    void feed(const QByteArray& bytes)
    {
        w().reader.PollWith(bytes);
        // A tick takes every complete sentence.
        EXPECT_EQ(w().reader.buffer().text().find(';'), std::string_view::npos);
    }
};

} // namespace

TEST_F(Reader, RmcFieldsGoToTheTableAndAFixIsProcessed)
{
    feed(rmc("123519.00", "A", "5530.1234", "03859.8000", "6.5", "150612"));
    EXPECT_DOUBLE_EQ(v(view::SPEED).Value, 6.5 * 1.852);
    EXPECT_EQ(v(view::DATE).Text, "150612");
    EXPECT_EQ(v(view::TIME).Text, "123519,00");
    EXPECT_DOUBLE_EQ(v(view::LAT).Value, 5530.1234);
    EXPECT_DOUBLE_EQ(v(view::LONG).Value, 3859.8);
    EXPECT_TRUE(w().reader.RmcValid);
    EXPECT_EQ(w().state.FixCount, 1);
    EXPECT_EQ(w().fix.ZoneMeridian, 39);
    EXPECT_DOUBLE_EQ(v(view::UTM_X).Value, 499789.358);
    EXPECT_DOUBLE_EQ(v(view::UTM_Y).Value, 6153123.525);
    EXPECT_FALSE(w().reader.ReadBusy);
}

TEST_F(Reader, StatusVIsStoredAndProcessedAsAnInvalidFix)
{
    feed(gga("123518.00", "5530.1230", "03859.8000", "1", "0.9", "150.2"));
    feed(rmc("123519.00", "V", "5530.1234", "03859.8000", "6.5", "150612"));
    EXPECT_FALSE(w().reader.RmcValid);
    EXPECT_DOUBLE_EQ(v(view::LAT).Value, 5530.1234);
    EXPECT_EQ(v(view::TIME).Text, "123519,00");
    EXPECT_EQ(w().state.FixCount, 0); // counted, then reset by the invalid status
    EXPECT_EQ(ui.statuses.value(ui.statuses.size() - 1), "ДАННЫЕ НЕ ДОСТОВЕРНЫ");
    // The bar was hidden first (quality 1) and shown again.
    EXPECT_TRUE(ui.events.contains("hide"));
    EXPECT_TRUE(ui.statusVisible);
}

TEST_F(Reader, GgaFieldsAndAnEmptyHdop)
{
    feed(gga("091800.00", "5530.0000", "03736.0000", "4", "0.9", "152.4"));
    EXPECT_EQ(v(view::TIME).Text, "091800,00");
    EXPECT_DOUBLE_EQ(v(view::LAT).Value, 5530.0);
    EXPECT_DOUBLE_EQ(v(view::LONG).Value, 3736.0);
    EXPECT_EQ(v(view::QUALITY).Value, 4);
    EXPECT_EQ(v(view::PDOP).Text, "0,9");
    EXPECT_DOUBLE_EQ(v(view::HEIGHT).Value, 152.4);
    EXPECT_EQ(w().state.FixCount, 0); // GGA never runs the pipeline
    feed(gga("091801.00", "5530.0000", "03736.0000", "4", "", "152.4"));
    EXPECT_TRUE(v(view::PDOP).Text.isEmpty());
}

TEST_F(Reader, ATickTakesEverySentenceAndSkipsOnlyFixesWithANewerOneWaiting)
{
    // A USB receiver's second in one read: RMC first, then kilobytes of the
    // rest. The fix is processed, the rest handled in the same tick.
    QByteArray second = rmc("123519.00", "A", "5530.1234", "03859.8000", "6.5", "150612")
        + gga("123519.00", "5530.1234", "03859.8000", "4", "0.9", "150.2");
    for (int i = 0; i < 45; ++i)
        second += nmea("GPGSV,10,1,40,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45");
    ASSERT_GT(second.size(), 3000);
    w().reader.PollWith(second);
    EXPECT_EQ(w().state.FixCount, 1);
    EXPECT_EQ(w().reader.buffer().size(), 0);
    EXPECT_EQ(v(view::QUALITY).Value, 4); // the GGA behind it, same tick
    EXPECT_EQ(w().reader.staleFixes(), 0);

    // Three fixes waiting at once (the program was held up): the older two
    // update the table but only the newest is processed.
    const QByteArray three = rmc("123520.00", "A", "5530.1240", "03859.8000", "6.5", "150612")
        + rmc("123521.00", "A", "5530.1250", "03859.8000", "6.5", "150612")
        + gga("123521.00", "5530.1250", "03859.8000", "4", "0.9", "150.2")
        + rmc("123522.00", "A", "5530.1260", "03859.8000", "6.5", "150612");
    w().reader.PollWith(three);
    EXPECT_EQ(w().state.FixCount, 2);
    EXPECT_EQ(w().reader.staleFixes(), 2);
    EXPECT_DOUBLE_EQ(v(view::LAT).Value, 5530.126);
    EXPECT_EQ(v(view::TIME).Text, "123522,00");

    // A newer RMC that is still arriving does not make the one before stale.
    const QByteArray next = rmc("123523.00", "A", "5530.1270", "03859.8000", "6.5", "150612");
    w().reader.PollWith(rmc("123522.50", "A", "5530.1265", "03859.8000", "6.5", "150612") + next.left(30));
    EXPECT_EQ(w().state.FixCount, 3);
    w().reader.PollWith(next.mid(30));
    EXPECT_EQ(w().state.FixCount, 4);
    EXPECT_EQ(w().reader.staleFixes(), 2);
    EXPECT_FALSE(ui.statuses.contains("БУФФЕР ПОРТА ПЕРЕПОЛНЕН"));
}

TEST_F(Reader, BadOrLowerCaseChecksumsAndOtherSentencesAreIgnored)
{
    QByteArray bad = rmc("123519.00", "A", "5530.1234", "03859.8000", "6.5", "150612");
    bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';
    feed(bad);
    QByteArray lower;
    for (int i = 10; i < 60; ++i) {
        const QByteArray t = "1235" + QByteArray::number(i) + ".00";
        lower = nmea("GPRMC," + t + ",A,5530.1234,N,03859.8000,E,6.5,45.0,150612,,,A", true);
        if (lower != nmea("GPRMC," + t + ",A,5530.1234,N,03859.8000,E,6.5,45.0,150612,,,A"))
            break;
    }
    feed(lower);
    feed(nmea("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
    EXPECT_EQ(v(view::LAT).Value, 0);
    EXPECT_TRUE(v(view::DATE).Text.isEmpty());
    EXPECT_EQ(w().state.FixCount, 0);
    EXPECT_TRUE(ui.events.isEmpty());
    EXPECT_EQ(w().reader.buffer().size(), 0);
}

TEST_F(Reader, AFieldThatIsNotANumberDropsTheRestOfTheSentence)
{
    feed(rmc("123519.00", "A", "5530.1234", "03859.8000", "6.5", "150612"));
    ASSERT_EQ(w().state.FixCount, 1);
    feed(rmc("123520.00", "A", "55x0.1234", "03859.8000", "7.0", "160612"));
    EXPECT_DOUBLE_EQ(v(view::SPEED).Value, 7.0 * 1.852); // stored before the bad field
    EXPECT_EQ(v(view::DATE).Text, "160612");
    EXPECT_EQ(v(view::TIME).Text, "123520,00");
    EXPECT_EQ(v(view::LAT).Value, 0);                    // the bad one becomes 0
    EXPECT_DOUBLE_EQ(v(view::LONG).Value, 3859.8);       // not reached: unchanged
    EXPECT_EQ(w().state.FixCount, 1);                    // no fix for it
    EXPECT_FALSE(w().reader.ReadBusy);
}

namespace {

class ImpossibleFix : public WorkFixture {
protected:
    void SetUp() override { start("[Settings]\r\nWidth=18\r\n[Mode]\r\nDebug=1\r\n"); }
    void feed(const QByteArray& bytes)
    {
        w().reader.PollWith(bytes);
        for (int i = 0; i < 10 && w().reader.buffer().size() > 0; ++i)
            w().reader.PollWith(QByteArray());
    }
};

} // namespace

TEST_F(ImpossibleFix, IsDroppedLikeABadFieldAndCounted)
{
    // A drive north at 20 km/h (0.003 minutes of latitude, 5.56 m, a
    // second); between its fixes come sentences with a valid checksum and a
    // value no receiver sends. Each is dropped whole: the field's path, the
    // track and the fix count go on as if it never came.
    const std::pair<const char*, QByteArray> bad[] = {
        {"latitude 95", rmc("120000.50", "A", "9500.0000", "03859.8000", "10.8", "150612")},
        {"latitude 89 and 75 minutes", rmc("120000.50", "A", "8975.0000", "03859.8000", "10.8", "150612")},
        {"longitude 400", rmc("120000.50", "A", "5530.1234", "40000.0000", "10.8", "150612")},
        {"speed 1e308 knots", rmc("120000.50", "A", "5530.1234", "03859.8000", "1e308", "150612")},
        {"speed 5000 knots", rmc("120000.50", "A", "5530.1234", "03859.8000", "5000", "150612")},
        {"latitude of 400 digits", rmc("120000.50", "A", QByteArray(400, '9').constData(), "03859.8000", "10.8", "150612")},
        {"GGA height 1e999", gga("120000.50", "5530.1234", "03859.8000", "4", "0.9", "1e999")},
        {"GGA latitude 95", gga("120000.50", "9500.0000", "03859.8000", "4", "0.9", "150")},
    };
    std::size_t k = 0;
    for (int i = 0; i < 2 * int(std::size(bad)); ++i) {
        char time[16], lat[16];
        std::snprintf(time, sizeof time, "1200%02d.00", i);
        std::snprintf(lat, sizeof lat, "5530.%04d", 1234 + 30 * i);
        feed(rmc(time, "A", lat, "03859.8000", "10.8", "150612"));
        if (i % 2 == 1) {
            SCOPED_TRACE(bad[k].first);
            const int dropped = w().reader.BadFieldCount;
            feed(bad[k].second);
            EXPECT_EQ(w().reader.BadFieldCount, dropped + 1);
            const int label = bad[k].second.startsWith("$GPGGA") ? 7 : 6;
            EXPECT_TRUE(ui.labels[label].endsWith(QStringLiteral("  отброшено: %1").arg(dropped + 1))) << ui.labels[label].toStdString();
            ++k;
        }
    }
    const int fixes = 2 * int(std::size(bad));
    EXPECT_NEAR(v(view::PATH).Value, (fixes - 1) * 5.56, 1.0);
    EXPECT_EQ(w().state.FixCount, fixes);
    const QByteArray track = install.read(QStringLiteral("_base/0/GBASE.txt"));
    EXPECT_EQ(track.count("$GBASE"), fixes);
    EXPECT_FALSE(track.toUpper().contains("INF"));
    EXPECT_FALSE(track.toUpper().contains("NAN"));
}

TEST_F(ImpossibleFix, TheEdgesAReceiverReachesGoThrough)
{
    feed(rmc("120000.00", "A", "9000.0000", "18000.0000", "999.9", "150612"));
    EXPECT_DOUBLE_EQ(v(view::LAT).Value, 9000);
    EXPECT_DOUBLE_EQ(v(view::SPEED).Value, 999.9 * 1.852);
    feed(rmc("120001.00", "A", "0000.0000", "00000.0000", "0.0", "150612"));
    feed(gga("120002.00", "8959.9999", "17959.9999", "4", "0.9", "-420.5"));
    EXPECT_EQ(w().reader.BadFieldCount, 0);
    EXPECT_DOUBLE_EQ(v(view::LAT).Value, 8959.9999);
    EXPECT_DOUBLE_EQ(v(view::HEIGHT).Value, -420.5);
    // The moving one at the pole and the date line is in the track.
    EXPECT_TRUE(install.read(QStringLiteral("_base/0/GBASE.txt")).contains(";9000;18000;"));
    EXPECT_EQ(ui.labels[6].indexOf(QStringLiteral("отброшено")), -1);
}

TEST_F(Reader, FreqCountsRmcSentencesPerSecondOfReceiverTime)
{
    auto at = [&](const char* t) { feed(rmc(t, "A", "5530.1234", "03859.8000", "0.0", "150612")); };
    at("120000.00");
    EXPECT_EQ(v(view::FREQ).Value, 1); // the first one: RmcCountTime starts at 0
    for (int i = 1; i <= 9; ++i) {
        at(QByteArray("120000.") .append(QByteArray::number(i)).append("0").constData());
        EXPECT_EQ(v(view::FREQ).Value, 1);
    }
    at("120001.00");
    EXPECT_EQ(v(view::FREQ).Value, 10);
}

TEST_F(Reader, FreqGoesOnAcrossTheUtcDayChange)
{
    auto at = [&](const QByteArray& t) { feed(rmc(t.constData(), "A", "5530.1234", "03859.8000", "0.0", "150612")); };
    at("235958.00");
    at("235959.00");
    for (int i = 1; i <= 9; ++i)
        at("235959." + QByteArray::number(i) + "0");
    at("000000.00"); // the hhmmss number falls back
    for (int i = 1; i <= 9; ++i)
        at("000000." + QByteArray::number(i) + "0");
    at("000001.00");
    EXPECT_EQ(v(view::FREQ).Value, 10);
    for (int i = 1; i <= 4; ++i)
        at("000001." + QByteArray::number(2 * i) + "0");
    at("000002.00");
    EXPECT_EQ(v(view::FREQ).Value, 5);
}

TEST_F(Reader, NoSignalAfterTwoHundredEmptyTicksAndOverflow)
{
    for (int i = 0; i < 200; ++i)
        w().reader.PollWith(QByteArray());
    EXPECT_TRUE(ui.statuses.isEmpty());
    w().reader.PollWith(QByteArray());
    w().reader.PollWith(QByteArray());
    EXPECT_EQ(ui.statuses, QStringList({"НЕТ СИГНАЛА ОТ GNSS ПРИЕМНИКА", "НЕТ СИГНАЛА ОТ GNSS ПРИЕМНИКА"}));
    w().reader.PollWith("x");
    EXPECT_EQ(w().reader.NoDataCount, 0);

    // What a normal second brings never overflows, however it arrives.
    ui.statuses.clear();
    w().reader.PollWith(QByteArray(4000, 'g'));
    EXPECT_TRUE(ui.statuses.isEmpty());
    // More than the buffer holds: reported, the oldest dropped, and a fix at
    // the end of it still taken.
    const QByteArray fix = rmc("123519.00", "A", "5530.1234", "03859.8000", "6.5", "150612");
    w().reader.PollWith(QByteArray(NmeaBuffer::kCapacity, 'g') + fix);
    EXPECT_EQ(ui.statuses.value(0), "БУФФЕР ПОРТА ПЕРЕПОЛНЕН");
    EXPECT_EQ(w().state.FixCount, 1);
    EXPECT_DOUBLE_EQ(v(view::LAT).Value, 5530.1234);
    // The port layer dropping bytes is the same overflow.
    ui.statuses.clear();
    w().reader.PollWith("x", 1);
    EXPECT_EQ(ui.statuses, QStringList({"БУФФЕР ПОРТА ПЕРЕПОЛНЕН"}));
}

namespace {

// A screen whose map redraw lets the read timer fire (as window events do).
class NestingUi : public RecordingUi {
public:
    FieldWork* work = nullptr;
    bool busySeen = false;
    int nestedFixes = -1;
    bool throwInDraw = false;
    void DrawMap() override
    {
        RecordingUi::DrawMap();
        busySeen = work->reader.ReadBusy;
        const int before = work->state.FixCount;
        work->reader.tGPSreadTimer();
        nestedFixes = work->state.FixCount - before;
        if (throwInDraw)
            throw std::runtime_error("draw failed");
    }
};

} // namespace

TEST(ReaderGuard, ANestedTickDoesNothingAndTheGuardAlwaysClears)
{
    kv::test::FakePlatform platform;
    kv::test::TempInstall install;
    install.write("Settings.ini", "[Mode]\r\nDebug=1\r\n");
    NestingUi ui;
    FieldWork work(ui, install.path());
    ui.work = &work;
    work.CreateWorkForm();
    work.LoadSaves();
    work.LoadTrack();
    // Two complete RMC sentences waiting: the first is stale, the second is
    // processed, and a tick nested in its redraw does nothing.
    const QByteArray two = rmc("120000.00", "A", "5530.1234", "03859.8000", "6.0", "150612")
        + rmc("120001.00", "A", "5530.1240", "03859.8000", "6.0", "150612");
    work.reader.PollWith(two);
    EXPECT_GE(ui.maps, 1);
    EXPECT_TRUE(ui.busySeen);
    EXPECT_EQ(ui.nestedFixes, 0);
    EXPECT_FALSE(work.reader.ReadBusy);

    ui.throwInDraw = true;
    EXPECT_THROW(work.reader.PollWith(rmc("120002.00", "A", "5530.1250", "03859.8000", "6.0", "150612")),
                 std::runtime_error);
    EXPECT_FALSE(work.reader.ReadBusy);
}

// ---------------------------------------------------------------- the port

namespace {

QByteArray readFor(kv::SerialPort& port, int expected, int ms = 3000)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < expected && t.elapsed() < ms)
        got += port.read(4096, 20);
    // Anything more that would still come.
    got += port.read(4096, 50);
    return got;
}

class ReaderPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.ready());
        ASSERT_TRUE(receiver.open(pair.b(), 9600));
    }
    void settings(const QByteArray& extra, const QString& port = QString(), int baud = 9600)
    {
        install.write("Settings.ini", "[CommPort]\r\nPort=" + (port.isNull() ? pair.a() : port).toUtf8()
                                          + "\r\nBaudRate=" + QByteArray::number(baud) + "\r\n" + extra);
    }
    FieldWork& startWork()
    {
        work = std::make_unique<FieldWork>(ui, install.path());
        work->CreateWorkForm();
        work->LoadSaves();
        work->ReadGnssSettings();
        work->PrepareInterface();
        work->reader.StartGnss();
        return *work;
    }

    kv::test::FakePlatform platform;
    kv::test::TempInstall install;
    kv::test::SocatPair pair{install.path()};
    kv::SerialPort receiver;
    RecordingUi ui;
    std::unique_ptr<FieldWork> work;
};

} // namespace

TEST_F(ReaderPort, SendsTheRateAndBaseCommandsOfTheChosenReceiver)
{
    settings("[GPS]\r\nCURRENT=2\r\nNAME=X\r\nFREQ= 10 \r\n");
    install.write("gps.ini", "[RECEIVER]\r\nCOUNT=2\r\n[1]\r\nBASE_CONFIG[0]=WRONG\r\n"
                             "[2]\r\nFREQ=1,5,10\r\nFREQ_CONFIG[10]=$PUBX,40,GLL,0*5C\r\n"
                             "BASE_CONFIG[0]=#B5#62#06#08\r\nBASE_CONFIG[2]=#24AB#0d#0A\r\nBASE_CONFIG[20]=LAST\r\n");
    FieldWork& w = startWork();
    EXPECT_TRUE(w.reader.timerEnabled());
    EXPECT_TRUE(ui.timer);
    const QByteArray expected = QByteArray("$PUBX,40,GLL,0*5C\r\n") + QByteArray("\xB5\x62\x06\x08", 4) + "$AB\r\n"
        + "LAST\r\n";
    EXPECT_EQ(readFor(receiver, int(expected.size())), expected);
    EXPECT_EQ(ui.splash, QStringList({"Включаем приемник GPS...", "Настраиваем приемник GPS..."}));
    EXPECT_EQ(platform.waits, std::vector<int>({1000, 1000, 100, 100, 100, 100}));
}

TEST_F(ReaderPort, ReceiverZeroSendsNothingButStillWaitsForTheReceiver)
{
    settings("[GPS]\r\nCURRENT=0\r\n");
    install.write("gps.ini", "[0]\r\nBASE_CONFIG[0]=NO\r\n");
    FieldWork& w = startWork();
    EXPECT_TRUE(w.reader.timerEnabled());
    EXPECT_EQ(readFor(receiver, 1, 300), QByteArray());
    EXPECT_EQ(ui.splash, QStringList({"Включаем приемник GPS..."}));
    EXPECT_EQ(platform.waits, std::vector<int>({1000}));
}

TEST_F(ReaderPort, AnInvalidHexCommandStopsTheConfiguration)
{
    settings("[GPS]\r\nCURRENT=1\r\n");
    install.write("gps.ini", "[1]\r\nBASE_CONFIG[0]=FIRST\r\nBASE_CONFIG[1]=#B5#6\r\nBASE_CONFIG[2]=THIRD\r\n");
    FieldWork& w = startWork();
    EXPECT_EQ(readFor(receiver, 7, 1000), QByteArray("FIRST\r\n"));
    EXPECT_TRUE(w.reader.timerEnabled()); // the reader still runs
}

TEST_F(ReaderPort, ACommandTooLongForTheIniReaderIsLoggedByName)
{
    QByteArray longCommand;
    for (int i = 0; i < 700; ++i)
        longCommand += "#B5"; // cut at 2047 characters: a lone "#" at the end
    settings("[GPS]\r\nCURRENT=1\r\nFREQ=5\r\n");
    install.write("gps.ini", "[1]\r\nFREQ_CONFIG[5]=$RATE\r\nBASE_CONFIG[0]=FIRST\r\nBASE_CONFIG[1]=" + longCommand
                                 + "\r\nBASE_CONFIG[2]=THIRD\r\nTEST_CONFIG[0]=" + longCommand + "\r\n");
    startWork();
    EXPECT_EQ(readFor(receiver, 13), QByteArray("$RATE\r\nFIRST\r\n"));
    EXPECT_EQ(ui.logLines, QStringList{QStringLiteral("gps.ini [1] BASE_CONFIG[1]: команда длиннее 2047 символов обрезана")});
}

TEST_F(ReaderPort, PortThatCannotBeOpened)
{
    settings("", install.file("no-such-tty"));
    FieldWork& w = startWork();
    EXPECT_EQ(ui.splash, QStringList({"Не удалось открыть порт GPS...", "Не удалось настроить порт GPS..."}));
    EXPECT_EQ(ui.splashColour, QColor(255, 0, 0));
    EXPECT_EQ(platform.waits, std::vector<int>({3000, 3000}));
    EXPECT_EQ(ui.statuses, QStringList({"НЕ НАЙДЕН GNSS ПРИЕМНИК"}));
    // The receiver may be plugged in later: the reader looks for it.
    EXPECT_TRUE(w.reader.timerEnabled());
    EXPECT_TRUE(w.reader.waitingForReceiver());
}

TEST_F(ReaderPort, PortThatOpensButCannotBeSetUp)
{
    settings("", QString(), 0);
    FieldWork& w = startWork();
    // A speed to correct in the settings, not a receiver to wait for.
    EXPECT_FALSE(w.reader.timerEnabled());
    EXPECT_FALSE(w.reader.waitingForReceiver());
    EXPECT_EQ(ui.splash, QStringList({"Не удалось настроить порт GPS..."}));
    EXPECT_EQ(platform.waits, std::vector<int>({3000}));
    EXPECT_EQ(ui.statuses, QStringList({"НЕ НАЙДЕН GNSS ПРИЕМНИК"}));
}

TEST_F(ReaderPort, SentencesArriveSplitAcrossReads)
{
    settings("");
    FieldWork& w = startWork();
    const QByteArray s = rmc("123519.00", "A", "5530.1234", "03859.8000", "6.5", "150612");
    receiver.write(s.left(20));
    QElapsedTimer t;
    t.start();
    while (w.reader.buffer().size() < 20 && t.elapsed() < 2000)
        w.reader.tGPSreadTimer();
    EXPECT_EQ(w.state.FixCount, 0);
    receiver.write(s.mid(20));
    while (w.state.FixCount == 0 && t.elapsed() < 4000)
        w.reader.tGPSreadTimer();
    EXPECT_EQ(w.state.FixCount, 1);
    EXPECT_DOUBLE_EQ(w.aView[view::LAT].Value, 5530.1234);
    w.reader.StopGnss();
    EXPECT_FALSE(w.reader.portOpen());
    EXPECT_FALSE(w.reader.timerEnabled());
}

// ------------------------------------------------- a receiver pulled out and back

namespace {

// Ticks as the 10 ms timer would, until done() holds; false after ms of
// real time (a guard against a hang, not a timing the test relies on).
template <class Done>
bool tickUntil(FieldWork& w, Done done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        w.reader.tGPSreadTimer();
    }
    return true;
}

int trackRecords(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return int(f.readAll().count("$GBASE"));
}

} // namespace

TEST_F(ReaderPort, AReceiverPulledOutIsLetGoAndTakenBackUnderItsName)
{
    settings("");
    FieldWork& w = startWork();
    const QByteArray fix1 = rmc("120000.00", "A", "5530.0000", "03700.0000", "10.0", "111226")
        + gga("120000.00", "5530.0000", "03700.0000", "4", "0.9", "150.0");
    receiver.write(fix1);
    ASSERT_TRUE(tickUntil(w, [&] { return trackRecords(w.trackPath()) == 1; }));
    const double path = w.aView[view::PATH].Value;

    // Pulled out: the line hangs up.
    receiver.close();
    pair.stop();
    ASSERT_TRUE(tickUntil(w, [&] { return w.reader.waitingForReceiver(); }));
    EXPECT_FALSE(w.reader.portOpen());
    EXPECT_TRUE(w.reader.ReceiverLost);
    EXPECT_EQ(ui.statuses.last(), "НЕТ СИГНАЛА ОТ GNSS ПРИЕМНИКА");
    ASSERT_EQ(ui.logLines.size(), 1);
    EXPECT_TRUE(ui.logLines[0].startsWith("Связь с приемником GNSS потеряна: порт " + pair.a() + ": "))
        << ui.logLines[0].toStdString();

    // Until it is time to look again, a tick touches nothing: no read, no
    // open, no repaint of the bar.
    const qsizetype shown = ui.statuses.size();
    for (int i = 0; i < 1000; ++i)
        w.reader.tGPSreadTimer();
    EXPECT_EQ(ui.statuses.size(), shown);
    // Still away when the time comes: the bar is shown again, nothing is logged.
    platform.advance(GnssReader::kReopenMs);
    w.reader.tGPSreadTimer();
    EXPECT_FALSE(w.reader.portOpen());
    EXPECT_EQ(ui.statuses.size(), shown + 1);
    EXPECT_EQ(ui.statuses.last(), "НЕТ СИГНАЛА ОТ GNSS ПРИЕМНИКА");
    EXPECT_EQ(ui.logLines.size(), 1);

    // Plugged back: a new pseudo-terminal under the same name.
    pair.start();
    ASSERT_TRUE(pair.ready());
    ASSERT_TRUE(receiver.open(pair.b(), 9600));
    w.reader.tGPSreadTimer();
    EXPECT_FALSE(w.reader.portOpen()); // not before its time
    platform.advance(GnssReader::kReopenMs);
    w.reader.tGPSreadTimer();
    ASSERT_TRUE(w.reader.portOpen());
    EXPECT_EQ(ui.logLines.last(), "Приемник GNSS подключен: порт " + pair.a());
    EXPECT_TRUE(w.reader.ReceiverLost); // nothing heard yet

    // Recording goes on into the same field with the first fix; where the
    // vehicle went meanwhile is not counted as driven.
    receiver.write(rmc("120500.00", "A", "5530.3000", "03700.0000", "10.0", "111226")
                   + gga("120500.00", "5530.3000", "03700.0000", "4", "0.9", "150.0"));
    ASSERT_TRUE(tickUntil(w, [&] { return trackRecords(w.trackPath()) == 2; }));
    EXPECT_FALSE(w.reader.ReceiverLost);
    EXPECT_EQ(w.aView[view::PATH].Value, path);
    EXPECT_EQ(w.state.FieldNumber, 0);
}

TEST_F(ReaderPort, AReceiverPluggedInAfterStartIsFoundAndConfigured)
{
    const QString later = install.file("later");
    QDir().mkpath(later);
    settings("[GPS]\r\nCURRENT=1\r\n", later + "/ttyA");
    install.write("gps.ini", "[1]\r\nBASE_CONFIG[0]=$PSETUP\r\n");
    FieldWork& w = startWork();
    ASSERT_TRUE(w.reader.waitingForReceiver());
    ui.splash.clear();
    platform.waits.clear();

    kv::test::SocatPair plugged(later);
    ASSERT_TRUE(plugged.ready());
    kv::SerialPort far;
    ASSERT_TRUE(far.open(plugged.b(), 9600));
    platform.advance(GnssReader::kReopenMs);
    w.reader.tGPSreadTimer();
    ASSERT_TRUE(w.reader.portOpen());
    EXPECT_FALSE(w.reader.waitingForReceiver());
    EXPECT_EQ(ui.logLines.last(), "Приемник GNSS подключен: порт " + plugged.a());
    // It gets its configuration, without the start-up's splash and pauses.
    EXPECT_EQ(readFor(far, 9), QByteArray("$PSETUP\r\n"));
    EXPECT_TRUE(ui.splash.isEmpty());
    EXPECT_EQ(platform.waits, std::vector<int>({100}));

    far.write(rmc("120000.00", "A", "5530.0000", "03700.0000", "10.0", "111226"));
    EXPECT_TRUE(tickUntil(w, [&] { return trackRecords(w.trackPath()) == 1; }));
}
