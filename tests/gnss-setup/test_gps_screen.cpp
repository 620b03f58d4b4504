// The setup screen on the offscreen platform: its layout, the row
// highlight, the colour of the port row, the terminal and the keys.
#include "GpsTestSupport.h"

#include "ui/Gauge.h"
#include "core/SettingSteps.h"
#include "ui/TfmGPS.h"

#include "support/FakePlatform.h"
#include "support/HttpRecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QThread>

#include <gtest/gtest.h>

using namespace kv::gps;

namespace {

// Each test gets a fresh temporary install and fake platform. SetUp writes the ini files before
// any TfmGPS is built, so every form in this fixture starts from COM3 at 38400 with receiver "Test
// RX" at frequency 5.
class GpsScreen : public ::testing::Test {
protected:
    kv::test::TempInstall install;
    // Tests drive the fake platform's clock through ticks and tickStep, and hook into event
    // processing through onProcessEvents.
    kv::test::FakePlatform platform;

    void SetUp() override
    {
        // No MODE key here, and the layout test expects the mode row to read GNSS. portsSection
        // gets an empty list, unlike reportTo, which maps port 3 to a receiver line, so COM3 leads
        // nowhere in these tests.
        install.write("Settings.ini", "[CommPort]\r\nPort=COM3\r\nBaudRate=38400\r\n[GPS]\r\nCURRENT=1\r\nFREQ=5\r\n\r\n"
                                          + kv::gps::test::portsSection({}));
        // One receiver whose NAME and first FREQ value are what the eGPSName and eGPSFreq rows are
        // expected to show.
        install.write("gps.ini", "[RECEIVER]\r\nCOUNT=1\r\n[1]\r\nNAME=Test RX\r\nFREQ=1,5\r\n");
    }

    // A missing child records a non-fatal failure that names the object, but null is still
    // returned. Callers that dereference right away rely on the name existing, or check with
    // ASSERT_NE first, as the layout loop does.
    template <typename W = QWidget>
    static W* child(QWidget& form, const char* name)
    {
        W* w = form.findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Row highlights and the port colour are compared through the palette's Window role, not the
    // stylesheet.
    static QColor back(QWidget* w) { return w->palette().color(QPalette::Window); }
    // Only a press is sent, with no release, and it goes straight to the form. sendEvent is
    // synchronous, so the form's key handling has finished when this returns.
    static void key(QWidget& form, Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&form, &press);
    }
    // RTK mode on COM3 (the receiver line) reporting to server.
    void reportTo(const kv::gps::test::ReceiverLine& line, const kv::test::HttpRecorder& server)
    {
        // MODE=1, the server URL and a port map that points port 3 at the line's near device. A
        // TfmGPS built before this call would not see it, so both report tests call it first.
        install.write("Settings.ini", "[CommPort]\r\nPort=COM3\r\nBaudRate=38400\r\n[GPS]\r\nCURRENT=1\r\nFREQ=5\r\nMODE=1\r\n[Server]\r\nUrl="
                                          + server.baseUrl() + "\r\n" + kv::gps::test::portsSection({{3, line.nearDevice()}}));
    }
    // Opens the port and waits until the receiver's fix is ready to report.
    static void fixFrom(kv::gps::test::ReceiverLine& line, ReceiverSetup& s)
    {
        // The port must open, or the helper stops. The loop below polls at most 100 monitor ticks
        // 20 ms apart, about two seconds, for the RMC status A to reach the report.
        ASSERT_TRUE(s.applyPort(std::nullopt, 0));
        // An ASSERT in this helper only returns from the helper. Callers therefore check
        // HasFatalFailure themselves.
        line.send(kv::gps::test::nmea("GPRMC,090507.00,A,5502.1234,N,03712.5678,E,0.5,45.0,111226,,,A"));
        for (int i = 0; i < 100 && s.report().status() != "A"; ++i) {
            s.onMonitorTick();
            QThread::msleep(20);
        }
        ASSERT_EQ(s.report().status(), "A");
    }
    static void touch(QWidget* w)
    {
        // The press and release both land at the widget's centre and are sent to the widget
        // itself, so its own click handling runs rather than the form's.
        const QPointF at(w->width() / 2, w->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
};

} // namespace

TEST_F(GpsScreen, LayoutOfRowsAndMonitor)
{
    TfmGPS form;
    // The expected size and colours reflect the ini values written in SetUp.
    EXPECT_EQ(form.size(), QSize(565, 528));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.windowTitle(), "НАСТРОЙКА GNSS");
    EXPECT_EQ(back(&form), QColor(0, 0, 0));

    EXPECT_EQ(child<QLabel>(form, "lFon")->text(), "НАСТРОЙКА GNSS ПРИЕМНИКА");
    EXPECT_EQ(child<QLabel>(form, "lVersion")->text(), "  ВЕРСИЯ 190205  ");
    EXPECT_EQ(child<QLabel>(form, "lDOP")->text(), "PDOP / HDOP / VDOP");
    EXPECT_EQ(child<QLabel>(form, "Label1")->text(), "GPS/WAAS");
    EXPECT_EQ(child<QLabel>(form, "Label2")->text(), "ГЛОНАСС");

    // Rows are 545×33 and 40 px apart from y 50; Panel_5 starts at x 7. Each value label sits at
    // (32,5) inside a right part at x 304 and 241 wide, so the right part ends at the panel's
    // edge, 304 + 241 = 545.
    const struct {
        const char* panel;
        QPoint at;
        const char* caption;
        const char* value;
        const char* shown;
    } rows[] = {
        {"Panel_1", {8, 50}, " ПОРТ", "eComName", "COM3"},
        {"Panel_2", {8, 90}, " СКОРОСТЬ ПОРТА", "eComSpeed", "38400"},
        {"Panel_3", {8, 130}, " ТИП GPS ПРИЕМНИКА", "eGPSName", "Test RX"},
        {"Panel_4", {8, 170}, " ЧАСТОТА GPS ПРИЕМНИКА", "eGPSFreq", "5"},
        {"Panel_5", {7, 210}, " РЕЖИМ РАБОТЫ", "eMode", "GNSS"},
    };
    for (const auto& r : rows) {
        QLabel* panel = child<QLabel>(form, r.panel);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->geometry(), QRect(r.at, QSize(545, 33))) << r.panel;
        EXPECT_EQ(panel->text(), r.caption);
        QLabel* value = child<QLabel>(form, r.value);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->text(), r.shown);
        EXPECT_EQ(value->geometry(), QRect(32, 5, 177, 22));
        EXPECT_EQ(value->parentWidget()->geometry(), QRect(304, 0, 241, 33)) << "silver right part";
    }
    EXPECT_EQ(child(form, "Image1")->geometry(), QRect(8, 5, 22, 23));
    EXPECT_EQ(child(form, "Image2")->geometry(), QRect(212, 5, 22, 23));
    // Panel_5_ is the mode row's right part, the one the highlight test expects to turn silver in
    // RTK.
    EXPECT_EQ(child(form, "iModeR")->parentWidget()->objectName(), "Panel_5_");

    // Sixteen bars per system, mostly 19 px apart, with 18 px between 173 and 191. GPS bars sit at
    // y 272 and GLONASS bars at y 376. The last bar ends at 305 + 16 = 321, left of the plot at
    // 336.
    const int lefts[] = {20, 40, 59, 78, 97, 116, 135, 154, 173, 191, 210, 229, 248, 267, 286, 305};
    for (int i = 0; i < 16; ++i) {
        const QByteArray gp = "GaugeGP" + QByteArray::number(i + 1);
        const QByteArray gl = "GaugeGL" + QByteArray::number(i + 1);
        EXPECT_EQ(child(form, gp.constData())->geometry(), QRect(lefts[i], 272, 16, 84));
        EXPECT_EQ(child(form, gl.constData())->geometry(), QRect(lefts[i], 376, 16, 84));
    }
    EXPECT_EQ(child(form, "pb")->geometry(), QRect(336, 272, 208, 208));
    EXPECT_FALSE(child(form, "pTerminal")->isVisible());
}

TEST_F(GpsScreen, HighlightPortColourAndTerminal)
{
    TfmGPS form;
    form.show();
    // The port is not opened on show. A timer is armed instead, and the test fires it by hand
    // through onSetPortTick.
    EXPECT_TRUE(form.setup().tSetPort.isActive()) << "the port opens a second after showing";
    EXPECT_EQ(back(child(form, "Panel_1")), colour::title);
    EXPECT_EQ(back(child(form, "Panel_2")), colour::white);
    // Each key 3 moves the highlight one row down. Here it goes from Panel_1 to Panel_2.
    key(form, Qt::Key_3);
    EXPECT_EQ(back(child(form, "Panel_1")), colour::white);
    EXPECT_EQ(back(child(form, "Panel_2")), colour::title);
    EXPECT_EQ(back(child(form, "Panel12")), colour::silver);

    form.setup().onSetPortTick(); // COM3 leads nowhere here
    // Panel12 is silver until a port attempt, and red once opening COM3 has failed.
    EXPECT_EQ(back(child(form, "Panel12")), colour::red);

    key(form, Qt::Key_C);
    QWidget* terminal = child(form, "pTerminal");
    EXPECT_TRUE(terminal->isVisible());
    EXPECT_EQ(terminal->geometry().top(), 272);
    EXPECT_EQ(terminal->geometry().height(), 236);
    // Top 272 plus height 236 puts the bottom pixel at 507, so the terminal ends at 508, which is
    // 528 − 20.
    EXPECT_EQ(terminal->geometry().bottom() + 1, 528 - 20) << "ends above the version line";
    key(form, Qt::Key_C);
    EXPECT_FALSE(terminal->isVisible());

    // Mode row: RTK paints silver and runs the report; its text follows.
    key(form, Qt::Key_3);
    // Three more presses move the highlight from row 2 to the mode row, row 5. Key 5 then switches
    // the mode to RTK.
    key(form, Qt::Key_3);
    key(form, Qt::Key_3);
    key(form, Qt::Key_5);
    EXPECT_EQ(child<QLabel>(form, "eMode")->text(), "RTK");
    EXPECT_EQ(back(child(form, "Panel_5_")), colour::silver);
    // This report tick fills the terminal before it is shown. The empty memo after the next C
    // shows that showing clears it; the second tick writes noSignal, since no receiver is
    // attached.
    form.setup().onReportTick();
    key(form, Qt::Key_C);
    EXPECT_EQ(child<QPlainTextEdit>(form, "mTerminal")->toPlainText(), "") << "emptied when shown";
    form.setup().onReportTick();
    EXPECT_EQ(child<QPlainTextEdit>(form, "mTerminal")->toPlainText(), kv::gps::report::noSignal);

    key(form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    // Escape both hides the form and stops the report timer.
    EXPECT_FALSE(form.setup().tPOST.isActive());
}

TEST_F(GpsScreen, KeysAndTouchesDuringAReportRequestRunAfterIt)
{
    // A receiver with a fix on COM3 and a server that answers: the request
    // lets window events run while it waits.
    kv::gps::test::ReceiverLine line(install.path());
    ASSERT_TRUE(line.ready());
    kv::test::HttpRecorder server(install.path() + "/requests.jsonl");
    ASSERT_GT(server.port(), 0);
    reportTo(line, server);
    TfmGPS form;
    ReceiverSetup& s = form.setup();
    fixFrom(line, s);
    // This return is needed because fixFrom's ASSERTs only end the helper, not the test.
    if (HasFatalFailure())
        return;

    // Four presses of key 3 and a touch on the mode row's left arrow while
    // the request waits: nothing moves then, everything afterwards.
    int runs = 0;
    std::vector<int> rowsMeanwhile;
    platform.onProcessEvents = [&] {
        if (runs++ == 0) {
            for (int i = 0; i < 4; ++i)
                key(form, Qt::Key_3);
            touch(child(form, "iModeL"));
        }
        rowsMeanwhile.push_back(s.selectedRow());
    };
    // The request runs the hook while it waits. Every recorded row being 0 shows the injected
    // events were held back, and selectedRow 4 with the mode back at GNSS after RTK shows they all
    // ran afterwards.
    s.onReportTick();
    ASSERT_GT(runs, 0);
    for (const int row : rowsMeanwhile)
        EXPECT_EQ(row, 0);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(s.selectedRow(), 4) << "every press moved the row";
    EXPECT_EQ(s.mode(), kv::gps::ModeGnss) << "the touch ran after the keys";
    EXPECT_FALSE(s.tPOST.isActive());
    // Row 4 is selected afterwards, so the mode row carries the title colour.
    EXPECT_EQ(back(child(form, "Panel_5")), colour::title);
}

TEST_F(GpsScreen, TheExitKeyOrClosingTheWindowEndsAReportWaitingOnASilentServer)
{
    // The same scenario runs twice, first ending the wait with Escape and then with close().
    // arg(byKey) gives each server its own record file.
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Esc" : "the window closed");
        kv::gps::test::ReceiverLine line(install.path());
        ASSERT_TRUE(line.ready());
        // The server is started with --silent. The test relies on it recording the request without
        // answering, so only Escape or close() can end the wait.
        kv::test::HttpRecorder server(install.path() + QStringLiteral("/silent%1.jsonl").arg(byKey), {QStringLiteral("--silent")});
        ASSERT_GT(server.port(), 0);
        reportTo(line, server);
        TfmGPS form;
        form.show();
        ReceiverSetup& s = form.setup();
        fixFrom(line, s);
        if (HasFatalFailure())
            return;

        // The clock runs a second at every reading: without the key the
        // request would wait out the whole limit.
        platform.tickStep = 1000;
        const qint64 start = platform.ticks;
        bool asked = false;
        // The hook fires its action once, on the first processing pass after the server has
        // recorded the request.
        platform.onProcessEvents = [&] {
            if (asked || server.requests().empty())
                return;
            asked = true;
            if (byKey)
                key(form, Qt::Key_Escape);
            else
                form.close();
        };
        s.onReportTick();
        // The hook captures asked and form, which die at the end of this iteration, so it must be
        // cleared before the next pass. tickStep is reset so later clock reads stop jumping.
        platform.onProcessEvents = nullptr;
        platform.tickStep = 0;
        EXPECT_TRUE(asked);
        // With one second added at every clock read, a wait that ran to its limit would pass 60000
        // ms. Staying under that shows the request ended when the key or close came.
        EXPECT_LT(platform.ticks - start, 60000) << "the request ended at once, not at the limit";
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(s.tPOST.isActive());
    }
}

TEST_F(GpsScreen, TerminalMemoFollowsAndTrimsTheText)
{
    TfmGPS form;
    form.show();
    auto* memo = child<QPlainTextEdit>(form, "mTerminal");
    // toggleTerminal shows the memo and refresh copies the text into it. The memo stays empty
    // until text arrives.
    form.setup().toggleTerminal();
    form.refresh();
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    // The memo shows the newest text only, however much came.
    kv::gps::TerminalText& text = const_cast<kv::gps::TerminalText&>(form.setup().terminal());
    const QString line = QStringLiteral("$GPGGA,090507.00,5502.1234,N,03712.5678,E,1,08,0.9,150.0,M,14.0,M,,*5C\r\n");
    // 10000 lines with a refresh every 100 grow the text far past its capacity. The memo must
    // still match the trimmed text exactly after the last refresh.
    for (int i = 0; i < 10000; ++i) {
        text.append(line);
        if (i % 100 == 0)
            form.refresh();
    }
    form.refresh();
    QString expected = text.text();
    // The memo holds its line breaks without CR, so CRs are removed before comparing.
    expected.remove('\r');
    EXPECT_EQ(memo->toPlainText(), expected);
    EXPECT_LE(memo->toPlainText().size(), kv::gps::TerminalText::kDefaultCapacity);
}
