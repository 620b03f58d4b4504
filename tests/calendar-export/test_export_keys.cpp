// Key E on the calendar screen, under the offscreen platform: a field
// recorded by the field-work program's own track writer is exported, its
// files reach a real loopback HTTP server, and the hidden bSync mails them to
// a real loopback SMTP server.
#include "ExportFixture.h"
#include "support/HttpRecorder.h"
#include "support/SmtpRecorder.h"

#include "calendar/core/FieldListModel.h"
#include "calendar/export/CalendarExportUi.h"
#include "calendar/ui/TfmCalendar.h"
#include "calendar/ui/TfmKeyboard.h"
#include "work/core/TrackFile.h"
#include "work/core/ViewTable.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

using kv::calendar::CalendarExport;
using kv::calendar::FieldListModel;
using kv::calendar::TfmCalendar;
using kv::calendar::TfmKeyboard;
using kv::test::HttpRecorder;
using kv::test::SmtpRecorder;
namespace view = kv::work::view;

namespace {

class ExportKeysTest : public kv::test::ExportTest {
protected:
    void SetUp() override
    {
        writeRegistry({QStringLiteral("[Fields]"), QStringLiteral("Count=5"), QStringLiteral("Current=4"), QStringLiteral("[0]"),
                       QStringLiteral("Name=Поле"), QStringLiteral("Date=01.12.2026"), QStringLiteral("Visible=true"),
                       QStringLiteral("[4]"), QStringLiteral("Name=ПОЛЕ 1"), QStringLiteral("Date=10.12.2026"),
                       QStringLiteral("Time=8:00:00"), QStringLiteral("EndDate=10.12.2026"), QStringLiteral("EndTime=8:30:00"),
                       QStringLiteral("Ploshad=0,036"), QStringLiteral("Visible=true"), QStringLiteral("Sync=")});
        recordField(4);
        form = std::make_unique<TfmCalendar>();
        exporting = std::make_unique<CalendarExport>(*form);
        form->show();
    }
    void TearDown() override
    {
        exporting.reset();
        form.reset();
    }

    // The field-work program records a 20 m square boundary (measurement 1),
    // then sprays a 40 m pass north with an 18 m boom.
    void recordField(int n)
    {
        kv::work::ViewTable aView;
        aView.BuildViewTable(kv::IniDocument(), false);
        kv::work::TrackWriter writer;
        writer.setPath(install.file(QStringLiteral("_base/%1/GBASE.txt").arg(n)));
        QDir().mkpath(install.file(QStringLiteral("_base/%1").arg(n)));
        auto fix = [&](double east, double north, int fill, int square, double azimut) {
            aView[view::SPEED].Value = 10;
            aView[view::LAT].Value = 5530 + north / 1852; // minutes of arc, roughly
            aView[view::LONG].Value = 3700 + east / 1050;
            aView[view::HEIGHT].Value = 152.4;
            aView[view::UTM_X].Value = 500000 + east;
            aView[view::UTM_Y].Value = 6150000 + north;
            aView[view::AZIMUT].Value = azimut;
            aView[view::FREQ].Value = 5;
            aView[view::DATE].Text = QStringLiteral("101226");
            aView[view::TIME].Text = QStringLiteral("080000,00");
            aView[view::QUALITY].Value = 4;
            aView[view::WIDTH].Value = 18;
            aView[view::FILL].Value = fill;
            aView[view::SQUARE].Value = square;
            aView[view::PDOP].Text = QStringLiteral("0,9");
            ASSERT_TRUE(writer.WriteTrackLine(aView));
        };
        fix(0, 0, 0, 1, 100);
        fix(20, 0, 0, 1, 0);
        fix(20, 20, 0, 1, 300);
        fix(0, 20, 0, 1, 200);
        for (int i = 0; i <= 8; ++i)
            fix(30, 5 * i, i > 0 ? 1 : 0, 0, 0);
    }
    void configure(const QByteArray& url, int smtpPort = 1)
    {
        writeSettings({QStringLiteral("[Server]"), QStringLiteral("Url=") + QString::fromLatin1(url), QStringLiteral("[Install]"),
                       QStringLiteral("Val=KV"), QStringLiteral("Num=0042"), QStringLiteral("[SMTP]"), QStringLiteral("Host=127.0.0.1"),
                       QStringLiteral("Port=%1").arg(smtpPort), QStringLiteral("User=unit7"), QStringLiteral("Password=s3cret"),
                       QStringLiteral("From=unit7@example.com"), QStringLiteral("AllowPlainLogin=1"), // the loopback server has no TLS
                       QStringLiteral("[EMAIL]"), QStringLiteral("TO=office@example.com")});
    }
    QString sentMark() const
    {
        const FieldListModel& m = form->fields();
        return m.data(m.index(m.currentRow(), FieldListModel::ColSent), Qt::DisplayRole).toString();
    }

    std::unique_ptr<TfmCalendar> form;
    std::unique_ptr<CalendarExport> exporting;
};

TEST_F(ExportKeysTest, KeyEExportsAndUploadsTheRecordedField)
{
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    ASSERT_GT(server.port(), 0);
    configure(server.baseUrl());
    ASSERT_EQ(sentMark(), QStringLiteral("0"));

    QPoint panelAt;
    fake.onProcessEvents = [&] { panelAt = form->pGauge->pos(); };
    QTest::keyClick(form.get(), Qt::Key_E);

    EXPECT_TRUE(fake.errors.empty()) << (fake.errors.empty() ? "" : fake.errors[0].toStdString());
    EXPECT_TRUE(exists(QStringLiteral("_base/4/lines.kml")));
    EXPECT_TRUE(exists(QStringLiteral("_base/4/poligon_1.kml")));
    const QString B = QStringLiteral("KV_0042_4_POLE_1");
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 6u);
    const QByteArray rest = "&name=" + QStringLiteral("ПОЛЕ_1").toUtf8()
        + "&val=KV&num=0042&date_begin=10.12.2026%208:00:00&date_end=10.12.2026%208:30:00&area=";
    const QByteArray records[] = {
        "/trek_addWork.php?file=" + B.toLatin1() + ".txt&type=-1&fileType=TXT" + rest + "0",
        "/trek_addWork.php?file=" + B.toLatin1() + ".kml&type=0&fileType=KML" + rest + "360",
        // The calendar's own area of the 20 m square: 2001 x 2001 pixels at
        // 100 px/m give 400,4 m², less 0,74 % is 397,4 m².
        "/trek_addWork.php?file=" + B.toLatin1() + "_1.kml&type=1&fileType=KML" + rest + "397",
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[2 * i].target, QByteArray("/trek_addFile.php"));
        EXPECT_EQ(got[2 * i + 1].target, records[i]);
    }
    EXPECT_TRUE(got[0].body.contains(install.read("_base/4/GBASE.txt")));

    EXPECT_EQ(reg(QStringLiteral("4"), QStringLiteral("Sync")), QStringLiteral("11.12.2026 9:05:07"));
    EXPECT_EQ(reg(QStringLiteral("4"), QStringLiteral("SQUARES")), QStringLiteral("1"));
    EXPECT_EQ(sentMark(), QStringLiteral("1")); // the list was reloaded and marks the field
    EXPECT_TRUE(form->pGauge->isHidden());
    EXPECT_EQ(panelAt, QPoint((874 - 313) / 2, (553 - 65) / 2)); // centred while it showed
    EXPECT_GT(fake.eventRuns, 0);
}

TEST_F(ExportKeysTest, KeysPressedWhileTheExportRunsActAfterItInOrder)
{
    recordField(0);
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    configure(server.baseUrl());
    int presses = 0;
    std::vector<QString> currentMeanwhile;
    fake.onProcessEvents = [&] {
        if (presses++ == 0) {
            QTest::keyClick(form.get(), Qt::Key_2); // up to field 0
            QTest::keyClick(form.get(), Qt::Key_E); // and export that one
        }
        if (server.requests().size() < 6)
            currentMeanwhile.push_back(reg(QStringLiteral("Fields"), QStringLiteral("Current")));
    };
    QTest::keyClick(form.get(), Qt::Key_E);
    EXPECT_GT(presses, 0);

    // Nothing moved while the first export and its upload ran...
    ASSERT_FALSE(currentMeanwhile.empty());
    for (const QString& c : currentMeanwhile)
        EXPECT_EQ(c, QStringLiteral("4"));
    // ...then key 2 selected field 0 and key E exported and uploaded it,
    // after the first upload had ended: never one inside the other.
    EXPECT_EQ(reg(QStringLiteral("Fields"), QStringLiteral("Current")), QStringLiteral("0"));
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 12u);
    for (std::size_t i = 1; i < 12; i += 2)
        EXPECT_TRUE(got[i].target.contains(i < 6 ? "KV_0042_4_" : "KV_0042_0_")) << got[i].target.toStdString();
    EXPECT_EQ(reg(QStringLiteral("4"), QStringLiteral("Sync")), QStringLiteral("11.12.2026 9:05:07"));
    EXPECT_EQ(reg(QStringLiteral("0"), QStringLiteral("Sync")), QStringLiteral("11.12.2026 9:05:07"));

    // A touch waits the same way: it selects its row after the export.
    presses = 0;
    const QRect row1 = form->DG->visualRect(form->fields().index(1, FieldListModel::ColName));
    fake.onProcessEvents = [&] {
        if (presses++ == 0)
            QTest::mouseClick(form->DG->viewport(), Qt::LeftButton, {}, row1.center());
        if (server.requests().size() < 18)
            currentMeanwhile.push_back(reg(QStringLiteral("Fields"), QStringLiteral("Current")));
    };
    currentMeanwhile.clear();
    QTest::keyClick(form.get(), Qt::Key_E);
    for (const QString& c : currentMeanwhile)
        EXPECT_EQ(c, QStringLiteral("0"));
    EXPECT_EQ(server.requests().size(), 18u);
    EXPECT_EQ(reg(QStringLiteral("Fields"), QStringLiteral("Current")), QStringLiteral("4"));
    EXPECT_EQ(form->fields().currentRow(), 1);
}

TEST_F(ExportKeysTest, HeldInputGoesToTheScreenInFrontWhenItsTurnComes)
{
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    configure(server.baseUrl());
    TfmKeyboard keyboard;
    form->setKeyboard(&keyboard);
    keyboard.setNameSaved([&] { form->LoadFieldList(); });
    int presses = 0;
    fake.onProcessEvents = [&] {
        if (presses++ > 0)
            return;
        // During the export of field 4: key 4 (the information screen), a
        // touch on the row of field 0, key 6 (types Н), key A (leaves the
        // screen; Esc here would break the export off and close) and key 2.
        const QRect row0 = form->DG->visualRect(form->fields().index(0, FieldListModel::ColName));
        QTest::keyClick(form.get(), Qt::Key_4);
        QTest::mouseClick(form->DG->viewport(), Qt::LeftButton, {}, row0.center());
        QTest::keyClick(form.get(), Qt::Key_6);
        QTest::keyClick(form.get(), Qt::Key_A);
        QTest::keyClick(form.get(), Qt::Key_2);
    };
    QTest::keyClick(form.get(), Qt::Key_E);
    ASSERT_GT(presses, 0);
    EXPECT_EQ(server.requests().size(), 6u);
    // 4 opened the screen on field 4; 6 and A went to that screen, which
    // stored the typed name on field 4; the touch given on the list while
    // that screen was in front was dropped; 2 went to the list again.
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(reg(QStringLiteral("4"), QStringLiteral("Name")), QStringLiteral("ПОЛЕ 1Н"));
    EXPECT_EQ(reg(QStringLiteral("0"), QStringLiteral("Name")), QStringLiteral("Поле"));
    EXPECT_EQ(reg(QStringLiteral("Fields"), QStringLiteral("Current")), QStringLiteral("0"));
    EXPECT_EQ(form->fields().currentRow(), 0);
    form->setKeyboard(nullptr);
}

TEST_F(ExportKeysTest, HeldPressesOfFiveNeverAnswerAPromptTheOperatorHadNotSeen)
{
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    configure(server.baseUrl());
    const struct Case {
        int before; // presses of 5 before key E
        int held;   // presses of 5 while the export and upload run
        bool hidden;
        bool asking; // the prompt stands after the export
    } cases[] = {
        {0, 1, false, true}, // shows the prompt after the export
        {0, 2, false, true}, // the second was made before the prompt showed
        {0, 3, false, true},
        {1, 1, true, false}, // made while the prompt stood: it confirms
        {1, 2, true, true},  // confirms, and the next one asks again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " before, " << c.held << " held");
        kv::IniFile registry(install.file(QStringLiteral("_base/base.ini")));
        registry.writeString(u"4", u"Visible", QStringLiteral("true"));
        registry.writeString(u"Fields", u"Current", QStringLiteral("4"));
        form->LoadFieldList();
        form->tDelTimer();
        ASSERT_EQ(form->fields().currentRow(), 1);
        // A fresh progress panel lets window events run at its first step,
        // however soon after the last case this one starts.
        exporting.reset();
        exporting = std::make_unique<CalendarExport>(*form);

        for (int i = 0; i < c.before; ++i)
            QTest::keyClick(form.get(), Qt::Key_5);
        int runs = 0;
        fake.onProcessEvents = [&] {
            if (runs++ == 0)
                for (int i = 0; i < c.held; ++i)
                    QTest::keyClick(form.get(), Qt::Key_5);
        };
        const std::size_t sent = server.requests().size();
        QTest::keyClick(form.get(), Qt::Key_E);
        fake.onProcessEvents = nullptr;
        ASSERT_GT(runs, 0);
        EXPECT_EQ(server.requests().size(), sent + 6); // field 4 went out whole

        EXPECT_EQ(reg(QStringLiteral("4"), QStringLiteral("Visible")), c.hidden ? QStringLiteral("false") : QStringLiteral("true"));
        EXPECT_EQ(form->pDel->isVisible(), c.asking);
        EXPECT_EQ(form->tDel->isActive(), c.asking);
        // A press made now, with the prompt in view, answers it.
        if (!c.hidden) {
            QTest::keyClick(form.get(), Qt::Key_5);
            EXPECT_FALSE(form->pDel->isVisible());
            EXPECT_EQ(reg(QStringLiteral("4"), QStringLiteral("Visible")), QStringLiteral("false"));
        }
    }
}

TEST_F(ExportKeysTest, KeysPressedWhileTheMailIsSentActAfterIt)
{
    // The mail alone (nothing exported yet: a message without files), so
    // that the progress panel lets window events run from its start.
    SmtpRecorder mailServer(install.file(QStringLiteral("smtp.jsonl")), QStringLiteral("unit7"), QStringLiteral("s3cret"));
    configure("http://127.0.0.1:1", mailServer.port());

    std::vector<QString> currentMeanwhile;
    int runs = 0;
    fake.onProcessEvents = [&] {
        if (runs++ == 0)
            QTest::keyClick(form.get(), Qt::Key_2); // up to field 0
        currentMeanwhile.push_back(reg(QStringLiteral("Fields"), QStringLiteral("Current")));
    };
    exporting->bSync->click();
    fake.onProcessEvents = nullptr;

    ASSERT_EQ(mailServer.messages().size(), 1u);
    ASSERT_FALSE(currentMeanwhile.empty());
    for (const QString& c : currentMeanwhile)
        EXPECT_EQ(c, QStringLiteral("4"));
    // The mail stamped the field it sent; then key 2 acted.
    EXPECT_EQ(reg(QStringLiteral("4"), QStringLiteral("Sync")), QStringLiteral("11.12.2026 9:05:07"));
    EXPECT_EQ(reg(QStringLiteral("0"), QStringLiteral("Sync")), QStringLiteral("<absent>"));
    EXPECT_EQ(reg(QStringLiteral("Fields"), QStringLiteral("Current")), QStringLiteral("0"));
    EXPECT_EQ(form->fields().currentRow(), 0);
}

TEST_F(ExportKeysTest, HiddenButtonsRunTheExportTheUploadAndTheMail)
{
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    SmtpRecorder mailServer(install.file(QStringLiteral("smtp.jsonl")), QStringLiteral("unit7"), QStringLiteral("s3cret"));
    configure(server.baseUrl(), mailServer.port());

    auto* bHTTP = form->findChild<QPushButton*>(QStringLiteral("bHTTP"));
    auto* bSync = form->findChild<QPushButton*>(QStringLiteral("bSync"));
    ASSERT_TRUE(bHTTP && bSync);
    EXPECT_TRUE(bHTTP->isHidden());
    EXPECT_TRUE(bSync->isHidden());

    // bHTTP before any export: nothing to send.
    bHTTP->click();
    EXPECT_TRUE(server.requests().empty());

    form->Button1->click(); // "Export_KML": the export, then the upload
    EXPECT_EQ(server.requests().size(), 6u);
    bHTTP->click();         // the same list once more
    EXPECT_EQ(server.requests().size(), 12u);

    bSync->click();
    const auto mails = mailServer.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcptTos, QStringList{QStringLiteral("office@example.com")});
    ASSERT_EQ(mails[0].parts.size(), 4u);
    EXPECT_EQ(mails[0].parts[1].filename, QStringLiteral("KV_0042_4_POLE_1.txt"));
    EXPECT_EQ(mails[0].parts[3].filename, QStringLiteral("KV_0042_4_POLE_1_1.kml"));
    EXPECT_EQ(form->lGauge->text(), QStringLiteral("Отключаемся от SMTP..."));
    EXPECT_FALSE(form->pGauge->isHidden()); // the mail leaves its panel on screen
}

TEST_F(ExportKeysTest, AFailedMailTurnsTheBarRed)
{
    configure("http://127.0.0.1:1", 1); // no mail server
    exporting->bSync->click();
    EXPECT_EQ(form->lGauge->text(), QStringLiteral("ОШИБКА ОТПРАВКИ ТРЕКА!"));
    EXPECT_TRUE(form->Gauge->styleSheet().contains(QStringLiteral("rgb(255,0,0)")));
    EXPECT_EQ(form->Gauge->value(), form->Gauge->maximum());
    EXPECT_EQ(fake.waits, std::vector<int>{3000});
    EXPECT_EQ(reg(QStringLiteral("4"), QStringLiteral("Sync")), QString());
}

} // namespace

TEST_F(ExportKeysTest, EscClosesTheScreenWhileTheServerNeverAnswers)
{
    HttpRecorder server(install.file(QStringLiteral("silent.jsonl")), {QStringLiteral("--silent")});
    ASSERT_GT(server.port(), 0);
    configure(server.baseUrl());
    int escapes = 0;
    fake.onProcessEvents = [&] {
        // The upload waits for its first answer: the operator presses Esc.
        if (escapes == 0 && !server.requests().empty()) {
            ++escapes;
            QTest::keyClick(form.get(), Qt::Key_Escape);
        }
    };
    QTest::keyClick(form.get(), Qt::Key_E);
    EXPECT_EQ(escapes, 1);
    EXPECT_FALSE(form->isVisible()); // closed once the request was broken off
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_EQ(reg(QStringLiteral("4"), QStringLiteral("Sync")), QString());
}
