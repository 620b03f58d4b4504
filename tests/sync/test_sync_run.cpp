// The synchronisation against a real HTTP server on loopback: it sends the
// unsent and changed fields only, through the calendar's own export and
// upload (the same requests and _mail files as the calendar's key E), stamps
// them, shows a failed field red and goes on, puts the current field back,
// and brings the launcher back unless one runs.
#include "ExportFixture.h"
#include "support/HttpRecorder.h"
#include "support/TlsFiles.h"

#include "sync/ui/TfmSync.h"

#include "calendar/export/KmlExport.h"
#include "calendar/export/TrackUpload.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTableWidget>

using kv::test::HttpRecorder;

namespace {

// The fixture builds on ExportTest, which supplies install, gauge, fake, reg, exists and the
// settings, registry and record writers used here. It adds a track, server settings, a four-field
// registry, and readers for the server's recorded uploads and for the form's rows.
class SyncRunTest : public kv::test::ExportTest {
protected:
    // Three whole records with comma decimals, which is the form the export reads.
    static QByteArray track()
    {
        return header() + record("5530,1", "3700,1", "500000", "6152000") + record("5530,2", "3700,2", "500010", "6152010")
            + record("5530,3", "3700,3", "500020", "6152020");
    }
    // Val and Num give the KV_0042_ prefix of the upload names that recordedFields looks for. An
    // empty caFile still writes the CaFile key, with no value.
    void configure(const QString& url, const QString& caFile = {})
    {
        writeSettings({QStringLiteral("[Server]"), QStringLiteral("Url=") + url, QStringLiteral("CaFile=") + caFile, QStringLiteral("[Install]"),
                       QStringLiteral("Val=KV"), QStringLiteral("Num=0042")});
    }
    // Field 0 sent after its work, 1 never sent, 2 worked after its
    // sending, 3 hidden and never sent; 0 is current. Every field has a track.
    void fourFields()
    {
        writeRegistry({QStringLiteral("[Fields]"), QStringLiteral("Count=4"), QStringLiteral("Current=0"),
                       QStringLiteral("[0]"), QStringLiteral("Name=ПОЛЕ 0"), QStringLiteral("Date=10.12.2026"), QStringLiteral("Time=8:00:00"),
                       QStringLiteral("EndDate=10.12.2026"), QStringLiteral("EndTime=9:00:00"), QStringLiteral("Visible=true"),
                       QStringLiteral("Sync=10.12.2026 9:30:00"),
                       QStringLiteral("[1]"), QStringLiteral("Name=ПОЛЕ 1"), QStringLiteral("Date=10.12.2026"), QStringLiteral("Time=10:00:00"),
                       QStringLiteral("Ploshad=0,5"), QStringLiteral("Visible=true"), QStringLiteral("Sync="),
                       QStringLiteral("[2]"), QStringLiteral("Name=ПОЛЕ 2"), QStringLiteral("Date=10.12.2026"), QStringLiteral("Time=8:00:00"),
                       QStringLiteral("EndDate=11.12.2026"), QStringLiteral("EndTime=7:00:00"), QStringLiteral("Visible=true"),
                       QStringLiteral("Sync=10.12.2026 9:30:00"),
                       QStringLiteral("[3]"), QStringLiteral("Name=ПОЛЕ 3"), QStringLiteral("Date=10.12.2026"), QStringLiteral("Time=8:00:00"),
                       QStringLiteral("Visible=false")});
        // Every field, the hidden one too, gets the same track, so only the registry entries make
        // the fields differ.
        for (int n = 0; n < 4; ++n)
            install.write(QStringLiteral("_base/%1/GBASE.txt").arg(n), track());
    }
    // The field numbers the server recorded work for, in order.
    static std::vector<int> recordedFields(const HttpRecorder& server)
    {
        std::vector<int> out;
        // One field's upload can take several addWork requests, and repeats in a row collapse into
        // one entry, so the result lists fields in the order they were sent.
        for (const auto& r : server.requests())
            if (r.target.startsWith("/trek_addWork.php?file=KV_0042_")) {
                // Takes the text after the prefix up to the next '_'; for example
                // "…file=KV_0042_2_POLE_2…" gives 2.
                const int n = r.target.mid(int(qstrlen("/trek_addWork.php?file=KV_0042_"))).split('_').value(0).toInt();
                if (out.empty() || out.back() != n)
                    out.push_back(n);
            }
        return out;
    }
    // The state text is in column 2, and the row's colour is read from the background of column 0.
    QString rowState(const kv::sync::TfmSync& form, int row) const { return form.list()->item(row, 2)->text(); }
    QColor rowColour(const kv::sync::TfmSync& form, int row) const { return form.list()->item(row, 0)->background().color(); }
    bool panelStarted() const
    {
        // Only a start of kvPanel with the install folder as its working directory counts as the
        // launcher coming back.
        for (const auto& s : fake.starts)
            if (s.program == QStringLiteral("kvPanel") && s.workDir == install.path())
                return true;
        return false;
    }
};

TEST_F(SyncRunTest, SendsTheUnsentFieldsOnlyAndStampsThem)
{
    // The recorder logs each request it receives to http.jsonl; a port of 0 means it did not start
    // listening.
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    ASSERT_GT(server.port(), 0);
    configure(QString::fromLatin1(server.baseUrl()));
    fourFields();

    kv::sync::TfmSync form(install.path());
    // Fields 0 and 3 are not listed: 0 is up to date and 3 is hidden.
    ASSERT_EQ(form.list()->rowCount(), 2);
    EXPECT_EQ(form.list()->item(0, 0)->text(), QStringLiteral("ПОЛЕ 1"));
    EXPECT_EQ(form.list()->item(1, 0)->text(), QStringLiteral("ПОЛЕ 2"));
    // run() returns only after every row is done, so the checks below see the final state.
    form.run();

    EXPECT_EQ(recordedFields(server), (std::vector<int>{1, 2}));
    EXPECT_EQ(form.sentCount(), 2);
    EXPECT_EQ(form.failedCount(), 0);
    // gtest evaluates the streamed message only when the check fails, so front() is read only when
    // errors is not empty.
    EXPECT_TRUE(fake.errors.empty()) << fake.errors.front().toStdString(); // no box in an unattended run
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(rowState(form, row), QStringLiteral("отправлено"));
        EXPECT_EQ(rowColour(form, row), QColor(0, 128, 0));
    }
    // Both fields get the same stamp, which is the time the fixture's clock gives and not the
    // wall-clock time.
    EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("Sync")), QStringLiteral("11.12.2026 9:05:07"));
    EXPECT_EQ(reg(QStringLiteral("2"), QStringLiteral("Sync")), QStringLiteral("11.12.2026 9:05:07"));
    EXPECT_EQ(reg(QStringLiteral("0"), QStringLiteral("Sync")), QStringLiteral("10.12.2026 9:30:00"));
    // "<absent>" is what reg gives for a key that does not exist, so the hidden field gained no
    // Sync key.
    EXPECT_EQ(reg(QStringLiteral("3"), QStringLiteral("Sync")), QStringLiteral("<absent>"));
    // The export works on the current field, as the next test shows, so the run changes Current
    // for each field; this checks that it is put back afterwards.
    EXPECT_EQ(reg(QStringLiteral("Fields"), QStringLiteral("Current")), QStringLiteral("0"));
    EXPECT_TRUE(exists(QStringLiteral("_mail/KV_0042_1_POLE_1.kml")));
    EXPECT_TRUE(exists(QStringLiteral("_mail/KV_0042_2_POLE_2.kml")));
    EXPECT_FALSE(exists(QStringLiteral("_mail/KV_0042_0_POLE_0.kml")));
    // fake.windowClasses lists no launcher window here, so the run starts one.
    EXPECT_TRUE(panelStarted());

    // A second run finds nothing to send and sends nothing.
    const size_t before = server.requests().size();
    kv::sync::TfmSync again(install.path());
    // The stamps from the first run make both fields up to date.
    EXPECT_EQ(again.list()->rowCount(), 0);
    again.run();
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(SyncRunTest, TheSameRequestsAndFilesAsTheCalendarsExport)
{
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    ASSERT_GT(server.port(), 0);
    configure(QString::fromLatin1(server.baseUrl()));
    fourFields();
    // The calendar's key E on field 1: export, then upload.
    kv::IniFile(install.file(QStringLiteral("_base/base.ini"))).writeString(u"Fields", u"Current", QStringLiteral("1"));
    {
        // The inner scope ends the exporter and the uploader before the synchronisation starts.
        kv::calendar::KmlExport exporter(gauge, [](int) { return 0.0; });
        kv::calendar::TrackUpload upload(gauge, [] {});
        ASSERT_TRUE(exporter.ExportKml());
        ASSERT_TRUE(upload.bHTTPClick(exporter.files()));
    }
    std::vector<QByteArray> calendarTargets;
    for (const auto& r : server.requests())
        calendarTargets.push_back(r.target);
    const QByteArray calendarMail = install.read(QStringLiteral("_mail/KV_0042_1_POLE_1.kml"));
    // Make field 1 unsent again, and let the synchronisation send it.
    kv::IniFile(install.file(QStringLiteral("_base/base.ini"))).writeString(u"1", u"Sync", QString());
    QDir(install.file(QStringLiteral("_mail"))).removeRecursively();

    kv::sync::TfmSync form(install.path());
    form.run();
    // Field 1 goes first (then field 2): its requests follow the calendar's.
    const auto all = server.requests();
    std::vector<QByteArray> syncTargets;
    // Takes as many requests after the calendar's as the calendar made. Field 1 is sent first, so
    // these are its requests, and field 2's requests that follow are left out.
    for (size_t i = calendarTargets.size(); i < all.size() && syncTargets.size() < calendarTargets.size(); ++i)
        syncTargets.push_back(all[i].target);
    EXPECT_EQ(syncTargets, calendarTargets);
    EXPECT_EQ(install.read(QStringLiteral("_mail/KV_0042_1_POLE_1.kml")), calendarMail);
    // Current goes back to 1, the value it had before the run.
    EXPECT_EQ(reg(QStringLiteral("Fields"), QStringLiteral("Current")), QStringLiteral("1"));
}

TEST_F(SyncRunTest, AFailedFieldIsRedUnsentAndTheNextGoesOn)
{
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    ASSERT_GT(server.port(), 0);
    configure(QString::fromLatin1(server.baseUrl()));
    fourFields();
    // Field 1's track has a coordinate written with "." (unreadable here).
    install.write(QStringLiteral("_base/1/GBASE.txt"), track() + record("5530,4", "3700,4", "500030.5", "6152030"));

    kv::sync::TfmSync form(install.path());
    form.run();
    // Field 1 fails before any addWork request is made, and field 2 is still sent after it.
    EXPECT_EQ(recordedFields(server), (std::vector<int>{2}));
    EXPECT_EQ(form.failedCount(), 1);
    EXPECT_EQ(form.sentCount(), 1);
    // Row 0 is field 1, the first field listed.
    EXPECT_TRUE(rowState(form, 0).startsWith(QStringLiteral("ошибка: "))) << rowState(form, 0).toStdString();
    EXPECT_TRUE(rowState(form, 0).contains(QStringLiteral("500030.5"))) << rowState(form, 0).toStdString();
    EXPECT_EQ(rowColour(form, 0), QColor(255, 0, 0));
    EXPECT_EQ(rowState(form, 1), QStringLiteral("отправлено"));
    // The failed field keeps its empty Sync, so a later run tries it again.
    EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("Sync")), QString());
    EXPECT_EQ(reg(QStringLiteral("2"), QStringLiteral("Sync")), QStringLiteral("11.12.2026 9:05:07"));
    // The failure is shown only in the row, with no error box.
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_EQ(reg(QStringLiteral("Fields"), QStringLiteral("Current")), QStringLiteral("0"));
}

TEST_F(SyncRunTest, SendsToAnHttpsServerOnlyWhenTheUnitTrustsItsAuthority)
{
    kv::test::TlsFiles tls;
    ASSERT_TRUE(tls.ok()) << tls.error().toStdString();
    // The extra arguments make the recorder serve TLS with the given certificate and key.
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")), {"--tls-cert", tls.serverCert(), "--tls-key", tls.serverKey()});
    ASSERT_GT(server.port(), 0);
    const QString url = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
    fourFields();

    // CaFile names an authority that did not sign the server's certificate, so the handshake fails
    // for both fields.
    configure(url, tls.otherCaCert());
    kv::sync::TfmSync refused(install.path());
    refused.run();
    EXPECT_EQ(refused.failedCount(), 2);
    // No request is logged, because none got past the failed handshake.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("Sync")), QString());

    // A new form is created after the settings change, and this time it trusts the right
    // authority.
    configure(url, tls.caCert());
    kv::sync::TfmSync form(install.path());
    form.run();
    EXPECT_EQ(form.sentCount(), 2);
    EXPECT_EQ(recordedFields(server), (std::vector<int>{1, 2}));
}

TEST_F(SyncRunTest, TheExitKeyEndsARequestThatNeverGetsAnAnswer)
{
    // With --silent the recorder logs each request but never answers it.
    HttpRecorder server(install.file(QStringLiteral("silent.jsonl")), {QStringLiteral("--silent")});
    ASSERT_GT(server.port(), 0);
    configure(QString::fromLatin1(server.baseUrl()));
    fourFields();
    fake.windowClasses = {QStringLiteral("TfmPanel")};

    kv::sync::TfmSync form(install.path());
    // Esc once the first request has reached the server that never answers
    // (the request's wait lets window events run as the clock goes on; without
    // the key it would wait the whole limit).
    fake.tickStep = 1000;
    bool pressed = false;
    // The fixture calls this hook while events are processed. It sends Esc once, as soon as the
    // first request has been logged, and the flag stops it from sending a second one.
    fake.onProcessEvents = [&] {
        if (pressed || server.requests().empty())
            return;
        pressed = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key to the form straight away, inside the request's wait.
        QCoreApplication::sendEvent(&form, &esc);
    };
    form.run();
    EXPECT_TRUE(pressed);
    // One request only: Esc ends both the request that is waiting and the field still to come.
    EXPECT_EQ(server.requests().size(), 1u); // nothing after the Esc
    EXPECT_EQ(form.sentCount(), 0);
    EXPECT_EQ(form.failedCount(), 0);
    EXPECT_TRUE(fake.errors.empty());
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(rowState(form, row), QStringLiteral("не отправлено: остановлено")) << row;
    EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("Sync")), QString());
    EXPECT_EQ(reg(QStringLiteral("Fields"), QStringLiteral("Current")), QStringLiteral("0"));
}

TEST_F(SyncRunTest, NoServerEveryFieldRedNothingStamped)
{
    // A loopback port that nothing listens on: take a recorder's and end it.
    QString url;
    {
        // The recorder's port is taken, and the recorder is destroyed at the end of the block, so
        // connections to the URL are refused.
        HttpRecorder gone(install.file(QStringLiteral("gone.jsonl")));
        ASSERT_GT(gone.port(), 0);
        url = QString::fromLatin1(gone.baseUrl());
    }
    configure(url);
    fourFields();
    // A window of class TfmPanel is listed as open, so the run must not start the launcher.
    fake.windowClasses = {QStringLiteral("TfmPanel")};

    kv::sync::TfmSync form(install.path());
    form.run();
    EXPECT_EQ(form.failedCount(), 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(rowColour(form, row), QColor(255, 0, 0));
    EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("Sync")), QString());
    // Field 2 keeps the stamp it had before the failed run.
    EXPECT_EQ(reg(QStringLiteral("2"), QStringLiteral("Sync")), QStringLiteral("10.12.2026 9:30:00"));
    EXPECT_EQ(reg(QStringLiteral("Fields"), QStringLiteral("Current")), QStringLiteral("0"));
    EXPECT_FALSE(panelStarted()); // a launcher is already on screen
}

} // namespace
