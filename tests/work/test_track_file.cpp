/*
 * Tests the GBASE track file end to end. formatTrackRecord lays out one record:
 * semicolon-separated values with comma decimals, ending in "*00" and CRLF. TrackWriter appends
 * records, writes the header into a fresh file, leaves nothing of a refused write, and cuts away a
 * torn tail once. ReadTrack parses a file into a TrackStore, computing strip edges and counting
 * skipped and torn records, and it sizes capacity and reports progress. FieldWork's LoadTrack and
 * ShowTrackMessages turn the read result into log lines, splash text and message boxes.
 */
#include "Refusals.h"
#include "WorkFixture.h"

#include "work/core/TrackFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cmath>
#include <random>

using namespace kv::work;
using namespace kv::work::test;

namespace {

// Nineteen column names; a record holds the same columns in the same order, with "$GBASE" before
// the version and "*00" after the last value.
const QByteArray kHeader = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;"
                           "C_DATE;C_TIME;C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;";

// A record with the given values; the others as in the example record.
QByteArray record(const char* speed = "12,3", const char* x = "499789,358", const char* y = "6153123,525",
                  const char* azimut = "103", const char* date = "150612", const char* time = "123519,00",
                  const char* width = "18", const char* fill = "1", const char* square = "0", const char* pdop = "0,9")
{
    // The fixed columns are setExample's values as the format cuts them: path 1520.46 becomes
    // 1520,4, area 2.77 becomes 2,7, and lat, long and height keep their written decimals.
    return QByteArray("$GBASE;V4;") + speed + ";1520,4;2,7;5530,1234;3859,8;152,4;" + x + ";" + y + ";" + azimut
        + ";10;" + date + ";" + time + ";4;" + width + ";" + fill + ";0;" + square + ";" + pdop + ";*00";
}

void setExample(ViewTable& v)
{
    // Several values carry more decimals than the file keeps (12.38, 1520.46, 103.7), so the
    // expected record also checks the cutting.
    v[view::SPEED].Value = 12.38;
    v[view::PATH].Value = 1520.46;
    v[view::AREA].Value = 2.77;
    v[view::LAT].Value = 5530.1234;
    v[view::LONG].Value = 3859.8;
    v[view::HEIGHT].Value = 152.4;
    v[view::UTM_X].Value = 499789.358;
    v[view::UTM_Y].Value = 6153123.525;
    v[view::AZIMUT].Value = 103.7;
    v[view::FREQ].Value = 10;
    v[view::DATE].Text = "150612";
    v[view::TIME].Text = "123519,00";
    v[view::QUALITY].Value = 4;
    v[view::WIDTH].Value = 18;
    v[view::FILL].Value = 1;
    v[view::VCC].Value = 0;
    v[view::SQUARE].Value = 0;
    v[view::PDOP].Text = "0,9";
}

QByteArray formatted(const ViewTable& v)
{
    // formatTrackRecord returns the number of bytes it wrote into the kTrackRecordMax buffer, and
    // only those bytes are used.
    char buf[kTrackRecordMax];
    return QByteArray(buf, formatTrackRecord(v, buf));
}

class TrackFile : public WorkFixture {
protected:
    void SetUp() override { start(); }
    QString file(const QByteArray& body)
    {
        install.write("t/GBASE.txt", body);
        return install.file("t/GBASE.txt");
    }
    // widthK scales the working width used for strip edges. mapSize chooses the starting capacity:
    // 0 or 7 gives 90000, 1 gives 900000.
    TrackReadResult read(const QByteArray& body, double widthK = 1.0, int mapSize = 0)
    {
        return ReadTrack(file(body), widthK, mapSize, track);
    }
    TrackStore track;
};

} // namespace

TEST_F(TrackFile, RecordLayoutCutValuesAndTexts)
{
    ViewTable v;
    v.BuildViewTable(kv::IniDocument(), false);
    setExample(v);
    EXPECT_EQ(formatted(v), record() + "\r\n");

    v[view::AZIMUT].Value = 99.97;  // whole gons, cut
    v[view::PDOP].Text.clear();     // no HDOP: the value, 0
    v[view::FILL].Value = 0;
    v[view::SQUARE].Value = 3;
    // Speed keeps one decimal, so 0.04 is cut to "0"; area 0 prints as "0" and height -12.5 as
    // "-12,5".
    v[view::SPEED].Value = 0.04;
    v[view::AREA].Value = 0;
    v[view::HEIGHT].Value = -12.5;
    EXPECT_EQ(formatted(v), QByteArray("$GBASE;V4;0;1520,4;0;5530,1234;3859,8;-12,5;499789,358;6153123,525;99;10;"
                                       "150612;123519,00;4;18;0;0;3;0;*00\r\n"));

    // Texts stay 7-bit printable and never break the record apart.
    v[view::TIME].Text = QString::fromUtf8("12;3*Я\t");
    // Each character that is not 7-bit printable, or that is a separator (";" or "*"), becomes one
    // "?": ";", "*", the Cyrillic letter and the tab give four, so the time field cannot add
    // fields or end the record early.
    EXPECT_TRUE(formatted(v).contains(";12?3???;"));
}

TEST_F(TrackFile, AFreshFieldGetsTheHeaderWithTheFirstRecord)
{
    // No file exists yet, so the first WriteTrackLine writes the header line before the record;
    // the second only appends.
    setExample(w().aView);
    ASSERT_TRUE(w().trackWriter.WriteTrackLine(w().aView));
    EXPECT_EQ(install.read("_base/0/GBASE.txt"), kHeader + "\r\n" + record() + "\r\n");
    w().aView[view::SPEED].Value = 7;
    ASSERT_TRUE(w().trackWriter.WriteTrackLine(w().aView));
    EXPECT_EQ(install.read("_base/0/GBASE.txt"),
              kHeader + "\r\n" + record() + "\r\n" + record("7") + "\r\n");
}

TEST_F(TrackFile, WrittenPointsReadBackTheSame)
{
    // Values at the file's precision: what is stored live is what comes back.
    std::mt19937 rng32(11);
    // Wrapping the engine in unsigned keeps the modulo arithmetic below unsigned.
    auto rng = [&] { return unsigned(rng32()); };
    std::vector<TGBASE> live;
    ViewTable& v = w().aView;
    w().state.WidthK = 0.9;
    for (int i = 0; i < 500; ++i) {
        v[view::SPEED].Value = (rng() % 400) / 10.0;
        // The raw range 0 to 2e8 divided by 1000 gives eastings from 400000 to 600000 with three
        // decimals; northings likewise run from 6000000 to 6300000.
        v[view::UTM_X].Value = (400000000.0 + rng() % 200000000) / 1000; // as the pipeline cuts: one division
        v[view::UTM_Y].Value = (6000000000.0 + rng() % 300000000) / 1000;
        v[view::AZIMUT].Value = rng() % 400;
        v[view::FILL].Value = rng() % 2;
        v[view::WIDTH].Value = (120.0 + rng() % 300) / 10;
        v[view::SQUARE].Value = rng() % 10;
        v[view::DATE].Text = QString::asprintf("%02u%02u%02u", 1 + rng() % 28, 1 + rng() % 12, rng() % 100);
        v[view::TIME].Text = QString::asprintf("%02u%02u%02u,%02u", rng() % 24, rng() % 60, rng() % 60, rng() % 100);
        // Every seventh point (i % 7 == 0) has no HDOP text; it is written as the value 0 and
        // reads back as "0".
        v[view::PDOP].Text = i % 7 ? QString::asprintf("%u,%u", rng() % 10, rng() % 10) : QString();
        TGBASE p;
        // buildPoint yields the point the live program holds, edges computed with WidthK 0.9. The
        // file must reproduce it bit for bit, so it is read with the same factor.
        ASSERT_TRUE(w().recorder.buildPoint(p));
        live.push_back(p);
        ASSERT_TRUE(w().trackWriter.WriteTrackLine(v));
    }
    const TrackReadResult r = ReadTrack(w().trackPath(), 0.9, 0, track);
    ASSERT_EQ(r.records, live.size());
    EXPECT_EQ(r.skipped, 0u);
    for (std::size_t i = 0; i < live.size(); ++i) {
        const TGBASE& a = live[i];
        const TGBASE& b = track[i];
        ASSERT_EQ(a.X, b.X) << i;
        ASSERT_EQ(a.Y, b.Y) << i;
        ASSERT_EQ(a.LeftX, b.LeftX) << i;
        ASSERT_EQ(a.LeftY, b.LeftY) << i;
        ASSERT_EQ(a.RightX, b.RightX) << i;
        ASSERT_EQ(a.RightY, b.RightY) << i;
        ASSERT_EQ(a.Speed, b.Speed) << i;
        ASSERT_EQ(a.Time, b.Time) << i;
        ASSERT_EQ(a.FillOn, b.FillOn) << i;
        ASSERT_EQ(a.SquareNo, b.SquareNo) << i;
        ASSERT_EQ(b.Pdop.view(), i % 7 ? a.Pdop.view() : std::string_view("0")) << i;
    }
}

TEST_F(TrackFile, ARecordRefusedPartWayLeavesNothingOfItself)
{
    // The file-size limit stops a write where a full disk would: after any
    // byte of the record, the header or the line end of a torn tail. None of
    // it may stay, or the next record is glued to it, or (cut after its "*")
    // the half record is read back as one.
    ViewTable& v = w().aView;
    setExample(v);
    // recordLen counts one record with its CRLF, and headerLen the header with its CRLF.
    const qint64 recordLen = formatted(v).size();
    const qint64 headerLen = kHeader.size() + 2;
    struct Case {
        const char* what;
        QByteArray before;   // the file before the refused write; "-" for none
        qint64 allowed;      // bytes the write may still add
    };
    const QByteArray twoRecords = kHeader + "\r\n" + formatted(v) + formatted(v);
    // allowed is measured from the current file size, so it may be negative. For the torn-tail
    // cases the 40-byte tail is cut first: -38 then leaves 2 bytes of room and -10 leaves 30, both
    // short of a record.
    const Case cases[] = {
        {"nothing fits", twoRecords, 0},
        {"one byte", twoRecords, 1},
        {"half the record", twoRecords, recordLen / 2},
        {"up to its star", twoRecords, recordLen - 4},
        {"all but the line end", twoRecords, recordLen - 2},
        {"new file, inside the header", "-", headerLen / 2},
        {"new file, header but no record", "-", headerLen + 10},
        {"empty file, inside the header", "", 5},
        {"torn tail, room for nothing", twoRecords + formatted(v).left(40), -38},
        {"torn tail, room for some", twoRecords + formatted(v).left(40), -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(w().trackPath());
        if (c.before != "-")
            install.write("_base/0/GBASE.txt", c.before);
        QByteArray before = c.before == "-" ? QByteArray() : c.before;
        {
            // The rlim_t limit applies to the file size, and a write past it fails with EFBIG,
            // which lastError reports. The braces end the limit before the file is checked and
            // written again.
            FileSizeLimit limit(rlim_t(before.size() + c.allowed));
            ASSERT_TRUE(limit.ok());
            EXPECT_FALSE(w().trackWriter.WriteTrackLine(v));
            EXPECT_EQ(w().trackWriter.lastError(), EFBIG);
        }
        // A torn tail is cut before the record is written, refused or not.
        if (!before.isEmpty() && !before.endsWith('\n'))
            before.truncate(before.lastIndexOf('\n') + 1);
        // The expected content is the file as it was, minus any torn tail after its last line end.
        EXPECT_EQ(install.read("_base/0/GBASE.txt").toStdString(), before.toStdString()) << "the file is as it was";

        // Space again: the next record stands on a line of its own.
        ASSERT_TRUE(w().trackWriter.WriteTrackLine(v));
        EXPECT_EQ(w().trackWriter.lastError(), 0);
        // Only whole records end in "*00\r\n", so the header and a torn tail are not counted; the
        // retried write adds one more.
        const qsizetype complete = before.count("*00\r\n");
        const TrackReadResult r = ReadTrack(w().trackPath(), 1.0, 0, track);
        EXPECT_EQ(r.records, std::size_t(complete + 1));
        EXPECT_EQ(r.skipped, 0u);
        const QByteArray now = install.read("_base/0/GBASE.txt");
        EXPECT_TRUE(now.startsWith(kHeader + "\r\n"));
        // Ending with "\r\n" plus the record proves the new record begins right after a line end
        // and was not glued to a fragment.
        EXPECT_TRUE(now.endsWith("\r\n" + formatted(v)));
    }
}

TEST_F(TrackFile, RecordsHeaderBlankAndForeignLines)
{
    // A blank line, a foreign line and blanks around records are not counted as damage: three
    // records, none skipped.
    const TrackReadResult r = read(kHeader + "\r\n\r\n" + record() + "\r\n  nonsense;1;2\r\n\t " + record("5")
                                   + " \r\n" + record("6") + "\r\n");
    EXPECT_TRUE(r.fileFound);
    EXPECT_EQ(r.records, 3u);
    EXPECT_EQ(r.skipped, 0u);
    // mapSize 0 gives the default capacity of 90000, whatever the number of records.
    EXPECT_EQ(track.length(), 90000u);
    EXPECT_EQ(track[0].Speed, 12.3);
    EXPECT_EQ(track[1].Speed, 5);
    EXPECT_EQ(track[2].Speed, 6);
    EXPECT_EQ(track[0].X, 499789.358);
    EXPECT_EQ(track[0].Y, 6153123.525);
    EXPECT_EQ(track[0].Pdop.view(), "0,9");
    // DATE is read as ddmmyy and TIME as hhmmss with hundredths, both as UTC.
    EXPECT_EQ(trackTimeToDateTime(track[0].Time), QDateTime(QDate(2012, 6, 15), QTime(12, 35, 19), Qt::UTC));
    EXPECT_EQ(track[3].X, 0); // capacity beyond the records is empty
    // The first line is the header whatever it holds.
    EXPECT_EQ(read(record() + "\r\n" + record() + "\r\n").records, 1u);
    EXPECT_EQ(read("").records, 0u);
}

TEST_F(TrackFile, StripEdgesUseTheCurrentWidthFactor)
{
    // Heading 0 (north): the boom lies east-west.
    read(kHeader + "\r\n" + record("10", "1000", "2000", "0") + "\r\n" + record("10", "1000", "2000", "100") + "\r\n"
             + record("10", "1000", "2000", "0", "150612", "123519,00", "18", "0") + "\r\n",
         0.9);
    // The half-width is 18 × 0.9 / 2 = 8.1 m on each side of the antenna.
    EXPECT_DOUBLE_EQ(track[0].LeftX, 1000 - 8.1);
    EXPECT_DOUBLE_EQ(track[0].RightX, 1000 + 8.1);
    EXPECT_DOUBLE_EQ(track[0].LeftY, 2000);
    EXPECT_DOUBLE_EQ(track[0].RightY, 2000);
    EXPECT_TRUE(track[0].FillOn);
    // Heading 100 (east): the boom lies north-south, left is north.
    EXPECT_DOUBLE_EQ(track[1].LeftX, 1000);
    // At heading 100 the edges move in Y instead of X: left gets +8.1, right -8.1.
    EXPECT_DOUBLE_EQ(track[1].LeftY, 2000 + 8.1);
    EXPECT_DOUBLE_EQ(track[1].RightY, 2000 - 8.1);
    // Not spraying: both ends are the antenna.
    EXPECT_FALSE(track[2].FillOn);
    // FILL 0 puts both edges on the antenna position, so an unsprayed point adds no strip width.
    EXPECT_EQ(track[2].LeftX, 1000);
    EXPECT_EQ(track[2].RightX, 1000);
    EXPECT_EQ(track[2].LeftY, 2000);
}

TEST_F(TrackFile, MeasurementNumbersOfAnyLengthComeBack)
{
    // Each record differs from the others only in its SQUARE column.
    const auto sq = [](const char* s) {
        return record("10", "1000", "2000", "0", "150612", "123519,00", "18", "1", s) + "\r\n";
    };
    const TrackReadResult r = read(kHeader + "\r\n" + sq("3") + sq("12") + sq("7") + sq("x") + sq("") + sq("1x")
                                   + sq("-4") + sq("123") + sq("99999999999") + sq("150612"));
    ASSERT_EQ(r.records, 10u);
    // Non-numbers, an empty field, a negative number and a value too large for the field all read
    // as 0; the other values come back as written, including 150612.
    const int expected[] = {3, 12, 7, 0, 0, 0, 0, 123, 0, 150612};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(track[i].SquareNo, expected[i]) << i;
    // A number no field reaches is damage, not the largest measurement.
    EXPECT_EQ(r.maxSquare, 123);
}

TEST_F(TrackFile, CorruptAndTornRecordsAreSkippedAndCounted)
{
    const QByteArray body = kHeader + "\r\n" + record("1") + "\r\n"
        + record("abc") + "\r\n"                                         // speed not a number
        + record("2") + "\r\n"
        + record("3", "49978x,358") + "\r\n"                             // easting not a number
        + record("4", "1", "2", "") + "\r\n"                             // heading empty
        + record("5", "1", "2", "0", "310299") + "\r\n"                  // 31 February
        + record("6", "1", "2", "0", "150612", "256000") + "\r\n"        // hour 25
        + record("7", "1", "2", "0", "1506", "123519") + "\r\n"          // date too short
        + record("8", "1", "2", "0", "150612", "123519", "wide", "1") + "\r\n" // width while spraying
        + record("9", "1", "2", "0", "150612", "123519", "wide", "0") + "\r\n" // width unused: fine
        + record("10") + ";extra;tokens;*00\r\n"                          // surplus after "*": ignored
        + "$GBASE;V4;11;1520,4;2,7;5530,1234;3859,8;152,4;1;2;0;10;150612;123519;4;18;1;0;0;0,9;x;y;z;*00\r\n"
        + record("12").chopped(4) + "\r\n"                                // cut inside its last value
        + record("13").chopped(3) + "\r\n"                                // all values, no "*00": a record
        + record("14").left(60);                                          // torn last line
    const TrackReadResult r = read(body);
    // Eight damaged lines are counted: the records tagged 12 and "abc", plus the six bad values
    // from easting through width while spraying. Record 14, torn at the end of the file, is
    // reported through tornTail instead.
    EXPECT_EQ(r.skipped, 8u) << "the torn last line is no damage to report";
    EXPECT_TRUE(r.tornTail);
    EXPECT_EQ(r.tornTailText, record("14").left(60));
    // The kept speeds are 1, 2, 9, 10, 11 and 13. Surplus fields before or after "*" do not spoil
    // a record, and a record without "*00" still counts.
    ASSERT_EQ(r.records, 6u);
    const double speeds[] = {1, 2, 9, 10, 11, 13};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(track[std::size_t(i)].Speed, speeds[i]) << i;
}

TEST_F(TrackFile, ALineEndingAfterItsLastValueIsARecord)
{
    // Cut anywhere after the ";" of the last value, the record is whole.
    for (const int chop : {0, 1, 2, 3}) {
        SCOPED_TRACE(chop);
        // record() ends ";0,9;*00". Chopping up to 3 characters removes only parts of "*00", so
        // the ";" after the last value survives and the record is whole.
        const TrackReadResult last = read(kHeader + "\r\n" + record() + "\r\n" + record("5").chopped(chop));
        EXPECT_EQ(last.records, 2u);
        EXPECT_EQ(last.skipped, 0u);
        EXPECT_FALSE(last.tornTail);
        EXPECT_EQ(track[1].Speed, 5);
        EXPECT_EQ(track[1].Pdop.view(), "0,9");
        // The same holds in the middle of the file, where a CRLF follows the chopped record.
        const TrackReadResult middle = read(kHeader + "\r\n" + record("5").chopped(chop) + "\r\n" + record() + "\r\n");
        EXPECT_EQ(middle.records, 2u);
        EXPECT_EQ(middle.skipped, 0u);
    }
    // One character less and the last value may be cut: damaged.
    const TrackReadResult cut = read(kHeader + "\r\n" + record().chopped(4) + "\r\n" + record() + "\r\n");
    EXPECT_EQ(cut.records, 1u);
    EXPECT_EQ(cut.skipped, 1u);
}

TEST_F(TrackFile, TheNextRecordCutsATornTailAwayOnce)
{
    ViewTable& v = w().aView;
    setExample(v);
    const QByteArray clean = kHeader + "\r\n" + record() + "\r\n" + record() + "\r\n";
    struct Case {
        const char* what;
        QByteArray before;
        QByteArray after; // the file before the new record
        QByteArray cut;
    };
    // torn is the first 37 bytes of a record. whole ends right after the last value's ";", so the
    // writer ends it with CRLF instead of cutting it. longJunk is longer than any record.
    const QByteArray torn = record("7").left(37);
    const QByteArray whole = record("8").chopped(3);
    const QByteArray longJunk = "$" + QByteArray(20000, 'x');
    const Case cases[] = {
        {"a power cut inside a record", clean + torn, clean, torn},
        {"blanks after the cut", clean + torn + "  \t", clean, torn + "  \t"},
        {"a lone CR", clean + "$GBASE;V4;1\r", clean, "$GBASE;V4;1\r"},
        {"junk longer than any record", clean + longJunk, clean, longJunk.left(TrackWriter::kCutShown)},
        {"a whole record without its star is ended, not cut", clean + whole, clean + whole + "\r\n", ""},
        {"the header itself torn", kHeader.left(12), kHeader + "\r\n", kHeader.left(12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.logLines.clear();
        install.write("_base/0/GBASE.txt", c.before);
        ASSERT_TRUE(w().trackWriter.WriteTrackLine(v));
        EXPECT_EQ(w().trackWriter.cutTail(), c.cut);
        if (!c.cut.isEmpty()) {
            // cutTailSize counts every byte after the last line end, even when cutTail keeps only
            // its first kCutShown bytes.
            EXPECT_EQ(w().trackWriter.cutTailSize(), c.before.size() - c.before.lastIndexOf('\n') - 1);
        }
        EXPECT_EQ(install.read("_base/0/GBASE.txt").toStdString(), (c.after + formatted(v)).toStdString());
        const TrackReadResult r = ReadTrack(w().trackPath(), 1.0, 0, track);
        EXPECT_EQ(r.skipped, 0u);
        EXPECT_FALSE(r.tornTail);

        // Once: the next record finds a clean file.
        ASSERT_TRUE(w().trackWriter.WriteTrackLine(v));
        EXPECT_TRUE(w().trackWriter.cutTail().isEmpty());
        // The second write finds no tail and only appends.
        EXPECT_EQ(install.read("_base/0/GBASE.txt"), c.after + formatted(v) + formatted(v));
    }
}

TEST_F(TrackFile, ATornTailIsLoggedAndCutWithoutABox)
{
    // What a cut leaves after the last whole record: half a record, or the
    // zeros of blocks the file system had not written yet, or both. The
    // bytes go to the log in hex (zeros and quotes shown as they are, the
    // log's own quotes left whole), the notice stays on the splash for two
    // seconds, and the next record cuts the tail away.
    const QByteArray half = record("3").left(30); // holds no quote, but the log line's quotes must stay its own
    struct Case {
        const char* what;
        QByteArray tail;
        QString hex; // as logged
    } const cases[] = {
        {"half a record", half, QString::fromLatin1(half.toHex(' ').toUpper())},
        {"zeros", QByteArray(571, '\0'), QStringLiteral("00 ").repeated(63) + QStringLiteral("00 ...")},
        {"half a record, then zeros", half.left(5) + QByteArray(3, '\0'), QStringLiteral("24 47 42 41 53 00 00 00")},
        {"a quote", QByteArray("$GBASE;V4;\"1"), QStringLiteral("24 47 42 41 53 45 3B 56 34 3B 22 31")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install.write("_base/0/GBASE.txt", kHeader + "\r\n" + record() + "\r\n" + c.tail);
        ui.messages.clear();
        ui.logLines.clear();
        ui.splash.clear();
        platform.waits.clear();
        // LoadTrack only reads. ShowTrackMessages then gives one log line and a splash notice for
        // the torn tail, but no message box.
        const TrackReadResult r = w().LoadTrack();
        EXPECT_EQ(r.records, 1u);
        EXPECT_TRUE(r.tornTail);
        w().ShowTrackMessages();
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
        ASSERT_EQ(ui.logLines.size(), 1);
        EXPECT_EQ(ui.logLines[0], QStringLiteral("Последняя запись трека оборвана (сбой питания): %1 (байт: %2): %3")
                                      .arg(w().trackPath())
                                      .arg(c.tail.size())
                                      .arg(c.hex));
        EXPECT_EQ(ui.splash.value(ui.splash.size() - 1), QStringLiteral("Последняя запись трека оборвана, она будет удалена"));
        // platform.waits records a single 2000 ms wait, which keeps the splash notice up.
        EXPECT_EQ(platform.waits, std::vector<int>{2000}) << "the notice stays readable";

        setExample(w().aView);
        ASSERT_TRUE(w().trackWriter.WriteTrackLine(w().aView));
        // LogTrackCut logs the tail the writer cut, with the same size and hex as the load notice.
        w().LogTrackCut();
        ASSERT_EQ(ui.logLines.size(), 2);
        EXPECT_EQ(ui.logLines[1], QStringLiteral("Удалена оборванная последняя запись трека %1 (байт: %2): %3")
                                      .arg(w().trackPath())
                                      .arg(c.tail.size())
                                      .arg(c.hex));
        EXPECT_EQ(install.read("_base/0/GBASE.txt"), kHeader + "\r\n" + record() + "\r\n" + formatted(w().aView));
        EXPECT_FALSE(ReadTrack(w().trackPath(), 1.0, 0, track).tornTail);
    }

    // Damage inside the file keeps its box, shown only when asked.
    install.write("_base/0/GBASE.txt", kHeader + "\r\n" + record("x") + "\r\n" + record() + "\r\n");
    w().LoadTrack();
    EXPECT_TRUE(ui.messages.isEmpty());
    w().ShowTrackMessages();
    // An inner damaged record yields a box, and only when ShowTrackMessages is called; a second
    // call does not repeat it.
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Трек прочитан не полностью: пропущено повреждённых записей: 1")});
    w().ShowTrackMessages();
    EXPECT_EQ(ui.messages.size(), 1) << "each box once";
}

TEST_F(TrackFile, CapacityByMapSizeAndRaisedForALongerFile)
{
    QByteArray body = kHeader + "\r\n";
    const QByteArray rec = record() + "\r\n";
    // mapSize 1 sets a capacity of 900000, mapSize 7 sets 90000.
    EXPECT_EQ(read(body, 1, 1).records, 0u);
    EXPECT_EQ(track.length(), 900000u);
    EXPECT_EQ(read(body, 1, 7).records, 0u);
    EXPECT_EQ(track.length(), 90000u);
    body.reserve(rec.size() * 90010 + 200);
    for (int i = 0; i < 90005; ++i)
        body += rec;
    // 90005 records exceed the 90000 default, so the capacity grows to exactly the record count.
    const TrackReadResult r = read(body, 1, 0);
    EXPECT_EQ(r.records, 90005u);
    EXPECT_EQ(track.length(), 90005u);
    EXPECT_EQ(track[90004].X, 499789.358);
}

TEST_F(TrackFile, NoFileIsAnEmptyTrackAndAnUnreadableOneIsSaidSo)
{
    // A missing file is no error: nothing is found, nothing fails, and the capacity is the
    // default.
    const TrackReadResult r = ReadTrack(install.file("nothing/GBASE.txt"), 1, 0, track);
    EXPECT_FALSE(r.fileFound);
    EXPECT_FALSE(r.readError);
    EXPECT_EQ(r.records, 0u);
    EXPECT_EQ(track.length(), 90000u);

    // A folder where the file should be: there, but not readable as a file.
    QDir().mkpath(install.file("_base/0/GBASE.txt"));
    ui.messages.clear();
    const TrackReadResult u = w().LoadTrack();
    EXPECT_TRUE(u.readError);
    EXPECT_EQ(u.records, 0u);
    w().ShowTrackMessages();
    EXPECT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages.value(0).startsWith("Не удалось прочитать трек полностью: "));
}

namespace {
// A clock that moves one millisecond each time it is read.
class SteppingPlatform : public kv::test::FakePlatform {
public:
    // Each reading of the clock adds 1 ms, so 20 ms pass every 20 reads whatever the real time.
    qint64 tickCount() override { return ++ticks; }
};
} // namespace

TEST(TrackProgress, WindowEventsRunEveryTwentyMillisecondsNotPerLine)
{
    SteppingPlatform clock;
    kv::test::TempInstall install;
    QByteArray body = kHeader + "\r\n";
    const QByteArray rec = record() + "\r\n";
    const int lines = 200000;
    body.reserve(rec.size() * lines + 200);
    for (int i = 0; i < lines; ++i)
        body += rec;
    install.write("GBASE.txt", body);
    std::vector<std::pair<qint64, qint64>> calls;
    TrackStore track;
    // mapSize 1 gives 900000 capacity, so the 200000 lines fit. The callback gets the bytes read
    // so far and the file size.
    const TrackReadResult r = ReadTrack(install.file("GBASE.txt"), 1, 1, track,
                                        [&](qint64 done, qint64 total) { calls.emplace_back(done, total); });
    EXPECT_EQ(r.records, std::size_t(lines));
    // Checked every 1024 lines, reported when 20 ms have passed: far fewer than lines.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_LT(calls.size(), std::size_t(lines / 1000));
    // The first report comes at 0 bytes and the last at the full size, and the reported position
    // never goes back.
    EXPECT_EQ(calls.front().first, 0);
    EXPECT_EQ(calls.back().first, body.size());
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_GE(calls[i].first, calls[i - 1].first);
        EXPECT_EQ(calls[i].second, body.size());
    }
}

TEST_F(TrackFile, StartUpReadsTheFieldsTrackAndNamesWhatWasSkipped)
{
    // The first record's SQUARE 4 sets MaxSquare; the "bad" speed makes one skipped record.
    install.write("_base/0/GBASE.txt", kHeader + "\r\n" + record("1", "1", "2", "0", "150612", "123519", "18", "1", "4")
                                           + "\r\n" + record("bad") + "\r\n" + record("2") + "\r\n");
    ui.messages.clear();
    const int runs = platform.eventRuns;
    const TrackReadResult r = w().LoadTrack();
    EXPECT_EQ(r.records, 2u);
    EXPECT_EQ(w().state.TrackCount, 2);
    EXPECT_EQ(w().state.MaxSquare, 4);
    EXPECT_TRUE(ui.messages.isEmpty()) << "no box before the reader runs";
    w().ShowTrackMessages();
    EXPECT_EQ(ui.messages, QStringList({"Трек прочитан не полностью: пропущено повреждённых записей: 1"}));
    // The progress display is not left shown once LoadTrack returns, yet it was updated at least
    // twice, and event runs grew during the load.
    EXPECT_FALSE(ui.progressShown);
    EXPECT_GE(ui.progressCalls, 2);
    EXPECT_GT(platform.eventRuns, runs);
}
