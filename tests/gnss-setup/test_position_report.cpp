// The position report: captured values, summaries, and the request against
// a real HTTP server on loopback.
#include "GpsTestSupport.h"

#include "core/NmeaSplitter.h"
#include "core/PositionReport.h"
#include "core/SatelliteMonitor.h"
#include "core/SettingSteps.h"

#include "common/HttpClient.h"
#include "support/FakePlatform.h"
#include "support/HttpRecorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::gps;
using kv::gps::test::nmea;

namespace {

const QByteArray kRmc = nmea("GNRMC,090507.00,A,5502.1234,N,03712.5678,E,0.5,45.0,111226,,,A");

// Feeds sentences through the monitor in the RTK mode, as the program does.
struct RtkFeed {
    // The monitor, terminal and report live and die together. The report learns sentences only
    // through feed(), so a test that never feeds it has no RMC captured.
    SatelliteMonitor monitor;
    TerminalText terminal;
    PositionReport report;
    // Passes the RTK mode with the flag false on every call, so each sentence reaches the report
    // the same way.
    void feed(const QByteArray& bytes) { monitor.feed(bytes, {false, ModeRtk}, terminal, report); }
};

// Copies the listed satellites into the first entries in order, then sets count on its own. This
// lets a test make count disagree with how many entries were filled.
SatelliteTable table(std::initializer_list<Satellite> sats, int count)
{
    SatelliteTable t;
    int i = 0;
    for (const Satellite& s : sats)
        t.entries[size_t(i++)] = s;
    t.count = count;
    return t;
}

} // namespace

// A summary is the prefix, then four comma-ended numbers for each counted entry with a nonzero
// PRN, then "*", the number written as two digits, and ";". Two satellites give "*02".
TEST(GpsPositionReport, Summaries)
{
    EXPECT_EQ(PositionReport::summary("$GLGSV", {}), "$GLGSV,*00;");
    EXPECT_EQ(PositionReport::summary("$GPGSV", table({{12, 45, 123, 40}, {25, 30, 210, 38}}, 2)),
              "$GPGSV,12,45,123,40,25,30,210,38,*02;");
    // Entries with PRN 0 are skipped and not counted; entries beyond the count are not read.
    EXPECT_EQ(PositionReport::summary("$GPGSV", table({{0, 1, 2, 3}, {7, 5, 6, 0}, {9, 9, 9, 9}}, 2)),
              "$GPGSV,7,5,6,0,*01;");

    // Entry i holds i+1, 10+i, 20*i and 30+i. The first two entries therefore print as 1,10,0,30
    // and 2,11,20,31, and twelve entries end in "*12".
    SatelliteTable twelve;
    for (int i = 0; i < 12; ++i)
        twelve.entries[size_t(i)] = {i + 1, 10 + i, 20 * i, 30 + i};
    twelve.count = 12;
    const QByteArray s = PositionReport::summary("$GPGSV", twelve);
    EXPECT_TRUE(s.startsWith("$GPGSV,1,10,0,30,2,11,20,31,")) << s.constData();
    EXPECT_TRUE(s.endsWith(",*12;")) << s.constData();

    SatelliteTable many = twelve;
    // Even with count 40, only the twelve entries held are written, so the tally stays at 12.
    many.count = 40; // more in view than the table holds
    EXPECT_TRUE(PositionReport::summary("$GPGSV", many).endsWith(",*12;"));
}

TEST(GpsPositionReport, DateAndTimeValues)
{
    // dateValue turns DDMMYY into DD.MM.20YY, so "111226" becomes "11.12.2026".
    EXPECT_EQ(PositionReport::dateValue("111226"), "11.12.2026");
    // timeValue takes the first six characters as HH:MM:SS. A fraction after them, or no fraction
    // at all, gives the same result.
    EXPECT_EQ(PositionReport::timeValue("090507,00"), "09:05:07");
    EXPECT_EQ(PositionReport::timeValue("090507"), "09:05:07");
    // Fields too short to hold a date or a time give empty values.
    EXPECT_EQ(PositionReport::dateValue("11122"), "");
    EXPECT_EQ(PositionReport::dateValue(""), "");
    EXPECT_EQ(PositionReport::timeValue("9057"), "");
}

// A V-status RMC cut short: status is still captured, and the date "1112" and time "0905" are too
// short to give values.
TEST(GpsPositionReport, RmcCaptureFromAShortSentence)
{
    RtkFeed f;
    f.feed(nmea("GPRMC,0905,V,,,,,,,1112"));
    EXPECT_EQ(f.report.status(), "V");
    // The empty position shows as a single blank rather than an empty string.
    EXPECT_EQ(f.report.latitude(), " ");
    EXPECT_EQ(f.report.date(), "");
    EXPECT_EQ(f.report.time(), "");
}

// One HttpClient serves every run in a test. The temporary directory holds the files where each
// recorder writes the requests it receives.
class GpsReportServer : public ::testing::Test {
protected:
    QTemporaryDir dir;
    kv::test::FakePlatform platform;
    kv::HttpClient http;

    QByteArray url(const kv::test::HttpRecorder& server) const { return server.baseUrl() + "/trek_addRtk.php"; }
};

// The outcome text is the RMC sentence, then each summary followed by CR LF, then the sent
// message. The request must carry nine multipart fields in a fixed order.
TEST_F(GpsReportServer, PostsTheNineFieldsInOrderByteForByte)
{
    kv::test::HttpRecorder server(dir.filePath("requests.jsonl"));
    ASSERT_GT(server.port(), 0);
    RtkFeed f;
    f.feed(nmea("GPGSV,1,1,02,12,45,123,40,25,30,210,38") + kRmc
           + nmea("GPGGA,090507.00,5502.1234,N,03712.5678,E,4,08,0.9,150.0,M,14.0,M,,"));

    // The val bytes are 8-bit. They are compared as hex below, so any change to them during
    // sending shows as a mismatch.
    const PositionReport::Outcome o = f.report.run(true, http, url(server), "\xC2\xE0\xEB", "17");
    EXPECT_TRUE(o.requested);
    EXPECT_EQ(o.colour, PanelColour::Green);
    EXPECT_EQ(o.text, QString::fromLatin1(kRmc) + "$GPGSV,12,45,123,40,25,30,210,38,*02;\r\n$GLGSV,*00;\r\n"
                          + report::sent);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/trek_addRtk.php");
    EXPECT_EQ(r.header("Accept"), "text/html, */*");
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_TRUE(r.header("Content-Type").startsWith("multipart/form-data; boundary="));

    const std::pair<QByteArray, QByteArray> expected[] = {
        {"val", "\xC2\xE0\xEB"}, // 8-bit, sent unconverted
        {"num", "17"},
        {"wgs84_lat", "5502,1234 N"},
        {"wgs84_long", "03712,5678 E"},
        {"wgs84_date", "11.12.2026"},
        {"wgs84_time", "09:05:07"},
        {"nmea_rmc", kRmc},
        {"nmea_gpgsv", "$GPGSV,12,45,123,40,25,30,210,38,*02;"},
        {"nmea_glgsv", "$GLGSV,*00;"},
    };
    // Splits the body on the boundary named in Content-Type and returns each part's headers and
    // value in order.
    const auto parts = kv::gps::test::multipartParts(r.header("Content-Type"), r.body);
    ASSERT_EQ(parts.size(), std::size(expected));
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].headers, "Content-Disposition: form-data; name=\"" + expected[i].first + "\"")
            << "part " << i << " has only its Content-Disposition";
        EXPECT_EQ(parts[i].value.toHex(), expected[i].second.toHex()) << expected[i].first.constData();
    }
}

// The report sends nothing when there is no port or no valid fix. The recorder must see no request
// across all four runs.
TEST_F(GpsReportServer, NoPortOrNoFixSendsNothing)
{
    kv::test::HttpRecorder server(dir.filePath("requests.jsonl"));
    ASSERT_GT(server.port(), 0);
    RtkFeed f;

    PositionReport::Outcome o = f.report.run(false, http, url(server), "0", "0");
    EXPECT_FALSE(o.requested);
    EXPECT_EQ(o.colour, PanelColour::Silver);
    EXPECT_EQ(o.text, report::noSignal);

    o = f.report.run(true, http, url(server), "0", "0");
    EXPECT_EQ(o.text, report::noFix) << "no RMC yet: an empty RMC text before the message";
    EXPECT_EQ(o.colour, PanelColour::Silver);

    const QByteArray rmcV = nmea("GPRMC,090507.00,V,,,,,,,111226,,,N");
    // A V-status RMC is captured and shown before the no-fix message, but it still sends nothing.
    f.feed(rmcV);
    o = f.report.run(true, http, url(server), "0", "0");
    EXPECT_EQ(o.text, QString::fromLatin1(rmcV) + report::noFix);
    EXPECT_FALSE(o.requested);

    f.feed(kRmc);
    o = f.report.run(false, http, url(server), "0", "0");
    EXPECT_EQ(o.text, report::noSignal) << "a valid fix without the port counts as no signal";
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(GpsReportServer, RefusedOrUnreachableServerPaintsRed)
{
    // Fed once, so the valid fix stays in place for every server below.
    RtkFeed f;
    f.feed(kRmc);
    {
        // A 500 reply: the request went out, but the panel turns red and the status line becomes
        // the detail.
        kv::test::HttpRecorder server(dir.filePath("refusing.jsonl"), {"--status", "500"});
        ASSERT_GT(server.port(), 0);
        const PositionReport::Outcome o = f.report.run(true, http, url(server), "0", "0");
        EXPECT_TRUE(o.requested);
        EXPECT_EQ(o.colour, PanelColour::Red);
        // The message as ever, and on the line below it what went wrong.
        EXPECT_EQ(o.text, QString::fromLatin1(kRmc) + "\r\n\r\n" + report::failed + "\r\nHTTP/1.1 500");
        EXPECT_EQ(o.detail, "HTTP/1.1 500");
        EXPECT_EQ(server.requests().size(), 1u);
    }
    for (const char* moved : {"301", "302"}) {
        // "Информация передана успешно." only when the server stored it; a
        // moved server is named with its status and where it points.
        kv::test::HttpRecorder server(dir.filePath(QStringLiteral("moved%1.jsonl").arg(moved)),
                                      {"--status", moved, "--location", "https://127.0.0.2/trek_addRtk.php"});
        ASSERT_GT(server.port(), 0);
        const PositionReport::Outcome o = f.report.run(true, http, url(server), "0", "0");
        EXPECT_EQ(o.colour, PanelColour::Red) << moved;
        const QString detail = QStringLiteral("HTTP/1.1 %1 -> https://127.0.0.2/trek_addRtk.php").arg(moved);
        EXPECT_EQ(o.detail, detail);
        EXPECT_EQ(o.text, QString::fromLatin1(kRmc) + "\r\n\r\n" + report::failed + "\r\n" + detail);
        EXPECT_EQ(server.requests().size(), 1u) << "not followed";
    }
    {
        // The recorder drops the connection without answering. The detail then comes from the
        // client's error rather than a status line.
        kv::test::HttpRecorder server(dir.filePath("dropping.jsonl"), {"--drop-after", "0"});
        ASSERT_GT(server.port(), 0);
        const PositionReport::Outcome o = f.report.run(true, http, url(server), "0", "0");
        EXPECT_EQ(o.colour, PanelColour::Red);
        EXPECT_FALSE(o.detail.isEmpty());
    }
    // Nobody listening on the port any more.
    QByteArray closed;
    {
        kv::test::HttpRecorder gone(dir.filePath("gone.jsonl"));
        closed = url(gone);
    }
    const PositionReport::Outcome o = f.report.run(true, http, closed, "0", "0");
    EXPECT_EQ(o.colour, PanelColour::Red);
    EXPECT_FALSE(o.detail.isEmpty());
    EXPECT_TRUE(o.text.endsWith(report::failed + "\r\n" + o.detail));
}

TEST_F(GpsReportServer, ALongOrControlLadenRedirectAddressIsShownCutAndOnOneLine)
{
    // The address comes from the server: it must not break the line of the
    // log or flood the terminal.
    RtkFeed f;
    f.feed(kRmc);
    // A tab in the address plus 3000 characters. The detail must show the tab as a space and be
    // cut to kDetailChars, ending in "...".
    const QString far = QStringLiteral("https://127.0.0.2/a\tb/") + QString(3000, QLatin1Char('x'));
    kv::test::HttpRecorder server(dir.filePath("moved.jsonl"), {"--status", "301", "--location", far});
    ASSERT_GT(server.port(), 0);
    const PositionReport::Outcome o = f.report.run(true, http, url(server), "0", "0");
    EXPECT_EQ(o.colour, PanelColour::Red);
    EXPECT_TRUE(o.detail.startsWith("HTTP/1.1 301 -> https://127.0.0.2/a b/xxx")) << o.detail.left(80).toStdString();
    EXPECT_TRUE(o.detail.endsWith("xxx...")) << "cut";
    EXPECT_EQ(o.detail.size(), PositionReport::kDetailChars);
}
