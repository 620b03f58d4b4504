// The monitor's reading: splitting, checksums, the satellite tables and
// bars, the DOP line, the sky plot trigger and the terminal.
#include "GpsTestSupport.h"

#include "core/NmeaSplitter.h"
#include "core/SatelliteMonitor.h"
#include "core/SettingSteps.h"

#include <gtest/gtest.h>

using namespace kv::gps;
using kv::gps::test::nmea;

namespace {

// feed passes the terminal, report and context by reference, so a test can change context.mode or
// terminalVisible between reads. gp and gl take 1-based bar numbers and index the arrays from 0.
struct Monitor {
    SatelliteMonitor monitor;
    TerminalText terminal;
    PositionReport report;
    SatelliteMonitor::Context context;

    QString feed(const QByteArray& bytes) { return monitor.feed(bytes, context, terminal, report); }
    const BarState& gp(int bar) const { return monitor.gpsBars()[size_t(bar - 1)]; }
    const BarState& gl(int bar) const { return monitor.glonassBars()[size_t(bar - 1)]; }
};

// Field 0 is $GPGSA and fields 3 to 6 hold PRNs 04, 05, 09 and 12. Fields 7 to 14 are empty, 15 to
// 17 hold 1.8, 0.9 and 1.5, the checksum is field 18 and the end marker field 19.
const QByteArray kGsa = nmea("GPGSA,A,3,04,05,09,12,,,,,,,,,1.8,0.9,1.5");

} // namespace

TEST(GpsNmeaSplitter, FieldsCommasEndMarkerAndSentenceText)
{
    NmeaSplitter s;
    const QByteArray gsa = kGsa;
    s.append(gsa);
    ASSERT_TRUE(s.next());
    EXPECT_EQ(s.field(0), "$GPGSA");
    EXPECT_EQ(s.field(3), "04");
    // Fields store a decimal point as a comma, while sentence() keeps the original points. That is
    // why 1.8 reads "1,8" here but the checksum still verifies below.
    EXPECT_EQ(s.field(15), "1,8") << "a decimal point is stored as a comma";
    EXPECT_EQ(s.field(17), "1,5");
    EXPECT_EQ(s.field(18), gsa.mid(gsa.indexOf('*') + 1, 2)) << "the checksum lands after the last value";
    EXPECT_EQ(s.field(19), QByteArray(1, '\0')) << "end marker";
    EXPECT_TRUE(s.value(19).isEmpty());
    EXPECT_EQ(s.sentence(), gsa) << "the text keeps its points and ends in CR LF";
    EXPECT_TRUE(checksumOk(s.sentence()));
    // Only one sentence was appended, so a second next() finds nothing.
    EXPECT_FALSE(s.next());
}

TEST(GpsNmeaSplitter, ChecksumTest)
{
    const QByteArray good = nmea("GPGSV,1,1,01,07,45,120,40");
    EXPECT_TRUE(checksumOk(good));
    // A sentence whose checksum has a letter digit, written in lower case.
    QByteArray lower;
    // The search starts at PRN 1 and stops at the first sentence whose checksum contains a hex
    // letter, the only kind whose lower-case form differs from the original.
    for (int prn = 1; prn < 100 && lower.isEmpty(); ++prn) {
        const QByteArray candidate = nmea("GPGSV,1,1,01," + QByteArray::number(prn) + ",45,120,40");
        const QByteArray sum = candidate.mid(candidate.indexOf('*') + 1, 2);
        if (sum != sum.toLower())
            lower = candidate;
    }
    ASSERT_FALSE(lower.isEmpty());
    EXPECT_TRUE(checksumOk(lower));
    const qsizetype star = lower.indexOf('*');
    // The same digits are rewritten in lower case with CR LF appended. checksumOk must reject
    // them, so hex digits have to be upper case.
    lower = lower.left(star + 1) + lower.mid(star + 1, 2).toLower() + "\r\n";
    EXPECT_FALSE(checksumOk(lower)) << "a lower-case checksum fails";
    QByteArray wrong = good;
    // This changes the last data character before the star, so the stated checksum no longer
    // matches.
    wrong[wrong.indexOf('*') - 1] = '1';
    EXPECT_FALSE(checksumOk(wrong));
    EXPECT_FALSE(checksumOk("$GPGSV,1,1,01\r\n")) << "no star";
    EXPECT_FALSE(checksumOk("$GPGSV,1,1,01*4")) << "one digit after the star";
}

TEST(GpsNmeaSplitter, OverlongSentencesAreDroppedAndMemoryStaysBounded)
{
    NmeaSplitter s;
    // More separators than the field list has places: dropped at its CR.
    s.append("$GPXXX" + QByteArray(45, ',') + "\r\n");
    s.append(kGsa);
    ASSERT_TRUE(s.next());
    EXPECT_EQ(s.field(0), "$GPGSA") << "the sentence after the dropped one is intact";
    EXPECT_FALSE(s.next());

    // A stream without CR (a wrong speed) does not pile up.
    for (int i = 0; i < 200; ++i) {
        s.append(QByteArray(1500, 'x') + "$" + QByteArray(100, 'y'));
        EXPECT_FALSE(s.next());
    }
    EXPECT_EQ(s.pendingBytes(), 0);
    EXPECT_LE(s.sentence().size(), NmeaSplitter::kMaxSentence + 2);
    s.append("\r\n" + kGsa);
    ASSERT_TRUE(s.next());
    // The CR closes the run of garbage as one non-GSA sentence, and the GSA that follows comes out
    // on the next call.
    EXPECT_NE(s.field(0), "$GPGSA") << "the run of garbage ends as one dropped-or-ignored sentence";
    ASSERT_TRUE(s.next());
    EXPECT_EQ(s.field(0), "$GPGSA");
}

TEST(GpsSatelliteMonitor, SentenceSplitOverTwoTicksIsHandledOnceOnTheTickWithItsCr)
{
    Monitor m;
    // The first 20 bytes hold no CR, so nothing is handled and the DOP text keeps its default
    // caption.
    m.feed(kGsa.left(20));
    EXPECT_EQ(m.monitor.dopText(), "PDOP / HDOP / VDOP");
    m.feed(kGsa.mid(20));
    EXPECT_EQ(m.monitor.dopText(), "PDOP = 1,8 / HDOP = 0,9 / VDOP = 1,5");

    // A GSV in two halves changes its bars once, when the CR comes.
    const QByteArray gsv = nmea("GPGSV,1,1,01,07,45,120,40");
    // nmea ends in "*XX\r\n", so cutting off 3 bytes keeps one checksum digit and leaves the other
    // with the CR LF. The bar must not change until that last piece arrives.
    m.feed(gsv.left(gsv.size() - 3));
    EXPECT_EQ(m.gp(1).length, 0);
    m.feed(gsv.right(3));
    EXPECT_EQ(m.gp(1).length, 40);
    EXPECT_EQ(m.monitor.gps().count, 1);
}

TEST(GpsSatelliteMonitor, TwoSentencesInOneReadAreBothHandled)
{
    Monitor m;
    // The count field "02" sets the GPS count to 2. Bar colours follow the PRN: 70 falls in the
    // red range and 33 in the yellow one.
    m.feed(nmea("GPGSV,1,1,02,07,45,120,40,33,30,200,35") + nmea("GLGSV,1,1,01,70,60,10,28"));
    EXPECT_EQ(m.monitor.gps().count, 2);
    EXPECT_EQ(m.monitor.glonass().count, 1);
    EXPECT_EQ(m.monitor.glonass().entries[0].prn, 70);
    EXPECT_EQ(m.gl(1).length, 28);
    EXPECT_EQ(m.gl(1).colour, colour::red);
    EXPECT_EQ(m.gp(2).colour, colour::yellow) << "SBAS";
    EXPECT_EQ(m.gp(2).hint, "33");
    EXPECT_TRUE(m.gp(2).hintOn);
}

TEST(GpsSatelliteMonitor, LastMessageWithOneSatelliteShowsAllFourPlaces)
{
    Monitor m;
    // Three pages of 12 fill places 1 to 12 with SNRs 41 to 48 and 31 to 34, ending with 34 at
    // place 12.
    m.feed(nmea("GPGSV,3,1,12,01,10,010,41,02,20,020,42,03,30,030,43,04,40,040,44"));
    m.feed(nmea("GPGSV,3,2,12,05,10,010,45,06,20,020,46,07,30,030,47,08,40,040,48"));
    m.feed(nmea("GPGSV,3,3,12,09,10,010,31,10,20,020,32,11,30,030,33,12,40,040,34"));
    ASSERT_EQ(m.gp(12).length, 34);

    // Page 3 writes from place 4 × (3 − 1) + 1 = 9. The stub holds only PRN 32 with an empty SNR,
    // so place 9 changes and the count becomes 9.
    m.feed(nmea("GPGSV,3,3,09,32,15,045,"));
    EXPECT_EQ(m.monitor.gps().count, 9);
    const Satellite& s = m.monitor.gps().entries[8];
    EXPECT_EQ(s.prn, 32);
    EXPECT_EQ(s.elevation, 15);
    EXPECT_EQ(s.azimuth, 45);
    EXPECT_EQ(s.snr, 0);
    EXPECT_EQ(m.gp(9).length, 2) << "in view without a signal";
    EXPECT_EQ(m.gp(9).colour, colour::green);
    EXPECT_EQ(m.gp(9).hint, "9") << "a stub leaves the hint of the last tracked satellite";
    // Places 9 to 11 keep what they held.
    EXPECT_EQ(m.gp(10).length, 32);
    EXPECT_EQ(m.gp(11).length, 33);
    EXPECT_EQ(m.gp(12).length, 34);
    EXPECT_EQ(m.monitor.gps().entries[9].prn, 10);
}

TEST(GpsSatelliteMonitor, MessageFiveOfFiveChangesOnlyTheCount)
{
    Monitor m;
    m.feed(nmea("GLGSV,2,1,05,65,10,010,41,66,20,020,42,67,30,030,43,68,40,040,44"));
    const auto before = m.monitor.glonass().entries;
    const auto barsBefore = m.monitor.glonassBars();
    // Page 5 would write from place 17. The count becomes 18, but no entry or bar within
    // kTablePlaces may change.
    m.feed(nmea("GLGSV,5,5,18,81,10,010,41,82,20,020,42"));
    EXPECT_EQ(m.monitor.glonass().count, 18);
    for (int i = 0; i < kTablePlaces; ++i) {
        EXPECT_EQ(m.monitor.glonass().entries[size_t(i)].prn, before[size_t(i)].prn);
        EXPECT_EQ(m.monitor.glonassBars()[size_t(i)].length, barsBefore[size_t(i)].length);
    }
    // A message number of 0 also only updates the count, so entry 0 keeps PRN 65 from the first
    // page.
    m.feed(nmea("GLGSV,1,0,03,81,10,010,41"));
    EXPECT_EQ(m.monitor.glonass().count, 3) << "message number 0: only the count";
    EXPECT_EQ(m.monitor.glonass().entries[0].prn, 65);
}

TEST(GpsSatelliteMonitor, ChecksumFailuresDropGsvAndGsa)
{
    Monitor m;
    QByteArray gsv = nmea("GPGSV,1,1,01,07,45,120,40");
    // The first checksum digit flips between 0 and 1, the GSA gets a 'Z' right after its star, and
    // the last sentence has no checksum at all. All three must leave the tables and DOP untouched.
    gsv[gsv.indexOf('*') + 1] = gsv[gsv.indexOf('*') + 1] == '0' ? '1' : '0';
    QByteArray gsa = kGsa;
    gsa.replace("*", "*Z");
    m.feed(gsv + gsa + "$GPGSV,1,1,01,07,45,120,40\r\n");
    EXPECT_EQ(m.monitor.gps().count, 0);
    EXPECT_EQ(m.gp(1).length, 0);
    EXPECT_EQ(m.monitor.dopText(), "PDOP / HDOP / VDOP");
    // Other systems' GSV are ignored even with a good checksum.
    m.feed(nmea("GAGSV,1,1,01,07,45,120,40"));
    EXPECT_EQ(m.monitor.gps().count, 0);
}

TEST(GpsSatelliteMonitor, GgaRedrawsThePlotOnlyWithGpsSatellitesInView)
{
    Monitor m;
    // A GLONASS table alone does not count: a GGA redraws the plot only when the GPS count is
    // above 0 and below 100. The GG A talker may be GP or GN.
    m.feed(nmea("GLGSV,1,1,01,70,60,10,28"));
    m.feed(nmea("GPGGA,090507.00,5502.1234,N,03712.5678,E,1,08,0.9,150.0,M,14.0,M,,"));
    EXPECT_EQ(m.monitor.plotRedraws(), 0) << "GPS count 0: no redraw even with GLONASS known";
    m.feed(nmea("GPGSV,1,1,01,07,45,120,40"));
    EXPECT_EQ(m.monitor.plotRedraws(), 0) << "only GGA redraws";
    m.feed(nmea("GNGGA,090508.00,5502.1234,N,03712.5678,E,1,08,0.9,150.0,M,14.0,M,,"));
    EXPECT_EQ(m.monitor.plotRedraws(), 1);
    // A count of 100 passes parsing, but the GGA after it must not redraw, so plotRedraws stays at
    // 1.
    m.feed(nmea("GPGSV,1,1,100,07,45,120,40"));
    m.feed(nmea("GPGGA,090509.00,,,,,0,00,,,,,,,"));
    EXPECT_EQ(m.monitor.plotRedraws(), 1) << "a count of 100 or more is not plotted";
}

TEST(GpsSatelliteMonitor, TerminalInGnssModeGetsRawBytesAndFreezesTheMonitor)
{
    Monitor m;
    // The context's default mode is GNSS, as the next test shows. With the terminal visible, bytes
    // pass through unparsed, even when a sentence is split across reads.
    m.context.terminalVisible = true;
    const QByteArray bytes = nmea("GPGSV,1,1,01,07,45,120,40") + kGsa;
    m.feed(bytes.left(10));
    m.feed(bytes.mid(10));
    EXPECT_EQ(m.terminal.text(), QString::fromLatin1(bytes)) << "unchanged, CR LF included";
    EXPECT_EQ(m.gp(1).length, 0);
    EXPECT_EQ(m.monitor.gps().count, 0);
    EXPECT_EQ(m.monitor.dopText(), "PDOP / HDOP / VDOP");

    m.context.terminalVisible = false;
    m.feed(nmea("GPGSV,1,1,01,07,45,120,40"));
    EXPECT_EQ(m.gp(1).length, 40) << "hidden again: the monitor runs";
    // Once the terminal is hidden, parsing resumes and nothing more is appended.
    EXPECT_EQ(m.terminal.text(), QString::fromLatin1(bytes)) << "nothing appended while hidden";
}

TEST(GpsSatelliteMonitor, RtkModeHandsRmcAndGgaToTheReportWhateverTheTerminalShows)
{
    Monitor m;
    const QByteArray rmc = nmea("GPRMC,090507.00,A,5502.1234,N,03712.5678,E,0.5,45.0,111226,,,A");
    // In the default GNSS mode an RMC is not captured into the report.
    m.feed(rmc);
    EXPECT_TRUE(m.report.rmcText().isEmpty()) << "GNSS mode: nothing captured";

    m.context.mode = ModeRtk;
    m.context.terminalVisible = true;
    m.feed(nmea("GPGSV,1,1,01,07,45,120,40"));
    // In RTK mode the terminal gets no raw bytes. RMC and GGA still reach the report, which
    // reformats them: 5502.1234,N becomes "5502,1234 N", 111226 becomes "11.12.2026" and 090507.00
    // becomes "09:05:07".
    m.feed(rmc + nmea("GNGGA,090507.00,5502.1234,N,03712.5678,E,4,08,0.9,150.0,M,14.0,M,,"));
    EXPECT_TRUE(m.terminal.text().isEmpty()) << "raw bytes go to the terminal in GNSS mode only";
    EXPECT_EQ(m.report.rmcText(), rmc);
    EXPECT_EQ(m.report.status(), "A");
    EXPECT_EQ(m.report.latitude(), "5502,1234 N");
    EXPECT_EQ(m.report.longitude(), "03712,5678 E");
    EXPECT_EQ(m.report.date(), "11.12.2026");
    EXPECT_EQ(m.report.time(), "09:05:07");
    // The GSV arrived while the visible terminal froze the tables, so both summaries list no
    // satellites, with a count of 00.
    EXPECT_EQ(m.report.gpsSummary(), "$GPGSV,*00;") << "the GSV came while the terminal froze the tables";
    EXPECT_EQ(m.report.glonassSummary(), "$GLGSV,*00;");
}

TEST(GpsSatelliteMonitor, MalformedGsvEndsTheTickAndTheRestWaitsForTheNextRead)
{
    Monitor m;
    // Counting $GPGSV as field 0, the value "1x0" sits in field 6, which is why the error names
    // field 6.
    const QByteArray bad = nmea("GPGSV,1,1,02,07,45,1x0,40,08,30,90,35");
    const QByteArray after = nmea("GLGSV,1,1,01,70,60,10,28");
    // feed returns the error and stops at the bad sentence, leaving the GLGSV after it buffered.
    const QString error = m.feed(bad + after);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(error, "Ошибка в сообщении $GPGSV: поле 6 не является целым числом");
    EXPECT_EQ(m.monitor.glonass().count, 0) << "the tick ended at the bad sentence";
    m.feed(QByteArray());
    EXPECT_EQ(m.monitor.glonass().count, 0) << "a read without bytes handles nothing";
    // An empty read handles nothing, but any read that brings bytes, even a lone LF, resumes with
    // the buffered GLGSV and returns no error.
    EXPECT_TRUE(m.feed("\n").isEmpty());
    EXPECT_EQ(m.monitor.glonass().count, 1) << "handled on the next read that brings bytes";
    EXPECT_EQ(m.gl(1).length, 28);
}

TEST(GpsSatelliteMonitor, BarLengthsColoursAndHints)
{
    // PRN ranges and bar colours: 1–32 green, 33–64 yellow, 65–96 red, 0 and 97 black. SNR 0 gives
    // length 2 for a numbered satellite and 0 for PRN 0. SNR 120 is capped at 100.
    struct Case {
        int prn, snr;
        QColor colour;
        int length;
    } cases[] = {
        {1, 45, colour::green, 45},   {32, 0, colour::green, 2},  {33, 20, colour::yellow, 20},
        {64, 99, colour::yellow, 99}, {65, 30, colour::red, 30},  {96, 0, colour::red, 2},
        {97, 30, colour::black, 30},  {0, 0, colour::black, 0},   {5, 120, colour::green, 100},
    };
    for (const Case& k : cases) {
        BarState bar;
        // The brace list fills prn, elevation, azimuth and snr in that order.
        showOnBar(bar, {k.prn, 10, 20, k.snr});
        EXPECT_EQ(bar.colour, k.colour) << k.prn;
        EXPECT_EQ(bar.length, k.length) << k.prn;
        // A hint shows only when a signal is present (SNR above 0), and then it is the PRN.
        EXPECT_EQ(bar.hintOn, k.snr > 0) << k.prn;
        if (k.snr > 0) {
            EXPECT_EQ(bar.hint, QString::number(k.prn));
        }
    }
}

TEST(GpsSatelliteMonitor, WrongSpeedBytesCollectWithoutShowingAnything)
{
    Monitor m;
    QByteArray noise;
    for (int i = 0; i < 1500; ++i)
        noise += char(0x80 + (i * 37) % 100); // no CR, no "$"
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(m.feed(noise).isEmpty());
    EXPECT_EQ(m.monitor.gps().count, 0);
    EXPECT_EQ(m.monitor.splitter().pendingBytes(), 0);
    m.feed("\r\n" + nmea("GPGSV,1,1,01,07,45,120,40"));
    // The CR LF ends the noise, and the GSV that follows is the first sentence handled.
    EXPECT_EQ(m.gp(1).length, 40) << "the first sentence after the noise is read";
}

TEST(GpsSatelliteMonitor, ResetBarsKeepsTablesAndDop)
{
    Monitor m;
    m.feed(nmea("GPGSV,1,1,01,07,45,120,40") + kGsa);
    // resetBars clears only the bars. The table entry for PRN 7 and the DOP line stay.
    m.monitor.resetBars();
    EXPECT_EQ(m.gp(1).length, 0);
    EXPECT_EQ(m.monitor.gps().entries[0].prn, 7);
    EXPECT_EQ(m.monitor.dopText(), "PDOP = 1,8 / HDOP = 0,9 / VDOP = 1,5");
}

namespace {

// The GSV pages a receiver sends for `sats`, four satellites a page; a
// receiver of NMEA 4.10 or later puts the signal id after the last
// satellite. A satellite without a signal has an empty SNR field.
std::vector<QByteArray> gsvPages(const QByteArray& talker, const std::vector<Satellite>& sats,
                                 const QByteArray& signal = {})
{
    const int n = int(sats.size());
    // Pages are ceil(n / 4), with one page even for no satellites. For 10 satellites that is 3
    // pages of 4, 4 and 2. The count is padded to two digits.
    const int pages = n == 0 ? 1 : (n + 3) / 4;
    std::vector<QByteArray> out;
    for (int p = 0; p < pages; ++p) {
        QByteArray body = talker + "GSV," + QByteArray::number(pages) + ',' + QByteArray::number(p + 1) + ','
            + QByteArray::number(n).rightJustified(2, '0');
        for (int i = 4 * p; i < n && i < 4 * p + 4; ++i) {
            const Satellite& s = sats[size_t(i)];
            body += ',' + QByteArray::number(s.prn).rightJustified(2, '0') + ','
                + QByteArray::number(s.elevation).rightJustified(2, '0') + ','
                + QByteArray::number(s.azimuth).rightJustified(3, '0') + ','
                + (s.snr > 0 ? QByteArray::number(s.snr) : QByteArray());
        }
        if (!signal.isEmpty())
            body += ',' + signal;
        out.push_back(nmea(body));
    }
    return out;
}

// order lists 1-based page numbers, for example {3, 1, 2}. With an empty order every page is
// joined in sequence and the second loop adds nothing.
QByteArray joined(const std::vector<QByteArray>& pages, std::initializer_list<int> order = {})
{
    QByteArray out;
    if (order.size() == 0)
        for (const QByteArray& p : pages)
            out += p;
    for (int i : order)
        out += pages[size_t(i - 1)];
    return out;
}

// What the report lists for these satellites (those with a number).
QByteArray summaryOf(const QByteArray& head, const std::vector<Satellite>& sats)
{
    // Satellites with PRN 0 or below are skipped, and the trailing count covers only those listed.
    // With no satellites this gives "$GPGSV,*00;", matching the RTK test above.
    QByteArray out = head;
    int k = 0;
    for (const Satellite& s : sats) {
        if (s.prn <= 0)
            continue;
        out += ',' + QByteArray::number(s.prn) + ',' + QByteArray::number(s.elevation) + ','
            + QByteArray::number(s.azimuth) + ',' + QByteArray::number(s.snr);
        ++k;
    }
    return out + ",*" + QByteArray::number(k).rightJustified(2, '0') + ';';
}

// GPS on L1 C/A: ten in view, one of them without a signal. On L2 CL the
// receiver tracks those well above the horizon, a little weaker.
const std::vector<Satellite> kGpsL1 = {{2, 12, 40, 31},   {5, 62, 110, 45}, {7, 33, 200, 40}, {9, 8, 300, 28},
                                       {13, 47, 20, 43},  {15, 5, 250, 0},  {18, 71, 150, 47}, {20, 25, 80, 38},
                                       {24, 19, 330, 35}, {29, 54, 270, 44}};
const std::vector<Satellite> kGpsL2 = {{5, 62, 110, 41},  {7, 33, 200, 36},  {13, 47, 20, 39}, {18, 71, 150, 43},
                                       {20, 25, 80, 34},  {24, 19, 330, 31}, {29, 54, 270, 40}};
// A second later PRN 15 has set.
const std::vector<Satellite> kGpsL1Later = {{2, 13, 41, 32},   {5, 62, 111, 45}, {7, 33, 201, 41},
                                            {9, 9, 301, 29},   {13, 46, 21, 43}, {18, 71, 151, 46},
                                            {20, 26, 81, 38},  {24, 20, 331, 36}, {29, 54, 271, 44}};
const std::vector<Satellite> kGpsL2Later = {{5, 62, 111, 41}, {7, 33, 201, 37}, {13, 46, 21, 39},
                                            {18, 71, 151, 42}, {20, 26, 81, 34}, {24, 20, 331, 32}};
// GLONASS on L1 OF and L2 OF.
const std::vector<Satellite> kGloL1 = {{65, 40, 10, 39}, {66, 20, 100, 33}, {74, 60, 200, 42}, {75, 11, 290, 25},
                                       {81, 30, 45, 37}};
const std::vector<Satellite> kGloL2 = {{65, 40, 10, 35}, {74, 60, 200, 38}, {81, 30, 45, 33}};

} // namespace

// A receiver that tracks two signals lists each system's satellites twice a
// second, once per signal, each list paged from 1 with the signal id last.
// The tables, the bars and the report show one list of the satellites in
// view; the classic single list is stored page by page as it comes.
TEST(GpsSatelliteMonitor, GsvListsOfSeveralSignalsGiveOneTableOfTheSatellitesInView)
{
    // The signal ids "1", "6" and "3" go after the last satellite of every page of their list.
    const auto gpL1 = gsvPages("GP", kGpsL1, "1");
    const auto gpL2 = gsvPages("GP", kGpsL2, "6");
    const auto glL1 = gsvPages("GL", kGloL1, "1");
    const auto glL2 = gsvPages("GL", kGloL2, "3");
    // One second of a dual-signal receiver: the whole L1 list, then L2, for GPS and then for
    // GLONASS.
    const QByteArray dualSecond = joined(gpL1) + joined(gpL2) + joined(glL1) + joined(glL2);
    const QByteArray laterSecond = joined(gsvPages("GP", kGpsL1Later, "1")) + joined(gsvPages("GP", kGpsL2Later, "6"))
        + joined(glL1) + joined(glL2);

    // Most cases expect the L1 lists. When L2 pages are the last and only ones still arriving, the
    // table must follow L2, and after laterSecond PRN 15 must be gone, leaving 9.
    const struct Case {
        const char* name;
        QByteArray stream;
        std::vector<Satellite> gps, glonass; // the tables up to their counts
    } cases[] = {
        {"classic, one list", joined(gsvPages("GP", kGpsL1)) + joined(gsvPages("GL", kGloL1)), kGpsL1, kGloL1},
        {"classic, pages out of order", joined(gsvPages("GP", kGpsL1), {3, 1, 2}) + joined(gsvPages("GL", kGloL1), {2, 1}),
         kGpsL1, kGloL1},
        {"one signal with its id", joined(gpL1) + joined(glL1), kGpsL1, kGloL1},
        {"two signals a second", dualSecond, kGpsL1, kGloL1},
        {"two signals, three seconds, a satellite set in the last", dualSecond + dualSecond + laterSecond,
         kGpsL1Later, kGloL1},
        {"joined in the middle of the second signal's list", gpL2[1] + dualSecond, kGpsL1, kGloL1},
        {"joined at the second signal's first page", joined(gpL2) + joined(glL2) + dualSecond, kGpsL1, kGloL1},
        {"pages out of order in both lists", dualSecond + joined(gpL1, {2, 1, 3}) + joined(gpL2, {2, 1})
             + joined(glL2, {1}) + joined(glL1, {2, 1}),
         kGpsL1, kGloL1},
        {"the receiver stops sending the first signal", dualSecond + joined(gpL2) + joined(gpL2) + joined(gpL2),
         kGpsL2, kGloL1},
    };
    const QByteArray gga = nmea("GNGGA,090507.00,5502.1234,N,03712.5678,E,1,08,0.9,150.0,M,14.0,M,,");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Monitor m;
        m.context.mode = ModeRtk;
        // As a USB receiver delivers it: everything in one read.
        ASSERT_TRUE(m.feed(c.stream + gga).isEmpty());
        const struct {
            const SatelliteTable& table;
            const Bars& bars;
            const std::vector<Satellite>& want;
            QByteArray summary;
            QByteArray head;
        } systems[] = {
            {m.monitor.gps(), m.monitor.gpsBars(), c.gps, m.report.gpsSummary(), "$GPGSV"},
            {m.monitor.glonass(), m.monitor.glonassBars(), c.glonass, m.report.glonassSummary(), "$GLGSV"},
        };
        for (const auto& s : systems) {
            SCOPED_TRACE(s.head.constData());
            // The table's count must equal the satellites in view, not the count a single page or
            // signal reported.
            EXPECT_EQ(s.table.count, int(s.want.size())) << "satellites in view";
            for (size_t i = 0; i < s.want.size(); ++i) {
                const Satellite& got = s.table.entries[i];
                const Satellite& want = s.want[i];
                EXPECT_EQ(got.prn, want.prn) << "place " << i;
                EXPECT_EQ(got.elevation, want.elevation) << "place " << i;
                EXPECT_EQ(got.azimuth, want.azimuth) << "place " << i;
                EXPECT_EQ(got.snr, want.snr) << "place " << i;
                // The bar length is the SNR, or 2 for a satellite in view without a signal.
                EXPECT_EQ(s.bars[i].length, want.snr > 0 ? want.snr : 2) << "bar " << i + 1;
            }
            EXPECT_EQ(s.summary, summaryOf(s.head, s.want));
        }
    }
}

TEST(GpsTerminalText, KeepsOnlyTheNewestTextAndSignalsTrims)
{
    // The text is capped at 1000 characters. A trim drops the oldest text and changes
    // generation(); a plain append leaves it alone.
    TerminalText t(1000);
    const quint64 g0 = t.generation();
    t.append(QString(600, 'a'));
    EXPECT_EQ(t.generation(), g0) << "appending keeps the generation";
    t.append(QString(300, 'b'));
    // 600 + 300 + 200 = 1100 exceeds 1000, so this append forces a trim that keeps the whole 'b'
    // run and the 'c' run.
    t.append(QString(200, 'c'));
    EXPECT_LE(t.text().size(), 1000);
    EXPECT_NE(t.generation(), g0) << "a trim tells the view to redraw";
    EXPECT_TRUE(t.text().endsWith(QString(200, 'c')));
    EXPECT_TRUE(t.text().contains(QString(300, 'b')));
    for (int i = 0; i < 10000; ++i)
        t.append(QStringLiteral("$GPGGA,1,2,3*00\r\n"));
    EXPECT_LE(t.text().size(), 1000);
    EXPECT_TRUE(t.text().endsWith(QStringLiteral("*00\r\n")));
    const quint64 g1 = t.generation();
    // replace() swaps the whole text and also changes the generation, so a view redraws.
    t.replace("x");
    EXPECT_EQ(t.text(), "x");
    EXPECT_NE(t.generation(), g1);
}
