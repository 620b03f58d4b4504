// The e-mail against a real SMTP server on loopback (aiosmtpd with AUTH
// LOGIN) that records the envelope and the message, and the message's own
// composition.
#include "ExportFixture.h"
#include "support/SmtpRecorder.h"

#include "calendar/export/KmlExport.h"
#include "calendar/export/MailMessage.h"
#include "calendar/export/SmtpClient.h"
#include "calendar/export/TrackMail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using kv::calendar::KmlExport;
using kv::calendar::MailMessage;
using kv::calendar::TFiles;
using kv::calendar::TrackMail;
using kv::test::SmtpRecorder;

namespace {

// The fixture holds a TrackMail bound to the test gauge and a callback that counts reloads, so
// tests see whether a send asked for one.
class MailTest : public kv::test::ExportTest {
protected:
    MailTest()
        : mail(gauge, [this] { ++reloads; })
    {
    }
    // The loopback test servers offer no TLS unless told: most tests allow
    // the plain login explicitly.
    void configure(int port, const QString& password = QStringLiteral("s3cret"), const QString& to = QStringLiteral("a@example.com, Boss <b@example.com>"),
                   bool allowPlainLogin = true)
    {
        // Writes Settings with the loopback host, the port, user, password, sender,
        // AllowPlainLogin as 1 or 0, the recipients and the identification. Tests call it again to
        // change any of them.
        writeSettings({QStringLiteral("[SMTP]"), QStringLiteral("Host=127.0.0.1"), QStringLiteral("Port=%1").arg(port),
                       QStringLiteral("User=unit7"), QStringLiteral("Password=") + password, QStringLiteral("From=unit7@example.com"),
                       QStringLiteral("AllowPlainLogin=%1").arg(allowPlainLogin ? 1 : 0),
                       QStringLiteral("[EMAIL]"), QStringLiteral("TO=") + to, QStringLiteral("[Install]"), QStringLiteral("Val=KV"),
                       QStringLiteral("Num=0042")});
    }
    kv::calendar::UploadList exportFixture()
    {
        // Builds the sample field 3 and exports it with every area 0. It then clears the gauge's
        // texts and ranges, so the mail checks see only the send's own progress.
        writeField(3, QStringLiteral("ПОЛЕ 2"));
        install.write(QStringLiteral("_base/3/GBASE.txt"), data(QStringLiteral("GBASE.txt")));
        KmlExport exporter(gauge, [](int) { return 0.0; });
        EXPECT_TRUE(exporter.ExportKml());
        gauge.texts.clear();
        gauge.ranges.clear();
        return exporter.files();
    }

    // A self-signed certificate and its key for a server that offers
    // STARTTLS; empty when openssl failed.
    QStringList certificate()
    {
        const QString key = install.file(QStringLiteral("key.pem"));
        const QString cert = install.file(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                                                  QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                                  QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"), QStringLiteral("1"),
                                                  QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
        // The wait is at most twenty seconds. A timeout or a nonzero exit gives the empty list the
        // callers assert against.
        if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
            return {};
        return {cert, key};
    }

    int reloads = 0;
    TrackMail mail;
};

TEST_F(MailTest, SendsEveryFileAsAnAttachmentAndStampsTheField)
{
    // The recorder accepts this user and password and logs each session to smtp.jsonl.
    SmtpRecorder server(install.file(QStringLiteral("smtp.jsonl")), QStringLiteral("unit7"), QStringLiteral("s3cret"));
    ASSERT_GT(server.port(), 0);
    configure(server.port());
    const auto files = exportFixture();
    ASSERT_EQ(files.size(), 4u);

    // On failure the server's own errors are printed.
    ASSERT_TRUE(mail.bSyncClick(files)) << server.errors().toStdString();
    const auto got = server.messages();
    ASSERT_EQ(got.size(), 1u);
    const auto& m = got[0];
    EXPECT_EQ(m.mechanism, QStringLiteral("LOGIN"));
    EXPECT_EQ(m.login, QStringLiteral("unit7"));
    EXPECT_EQ(m.mailFrom, QStringLiteral("unit7@example.com"));
    // The envelope takes the bare address of each To mailbox and drops the display name, while the
    // To header keeps the configured text.
    EXPECT_EQ(m.rcptTos, (QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com")}));
    EXPECT_EQ(m.header(QStringLiteral("From")), QStringLiteral("unit7@example.com"));
    EXPECT_EQ(m.header(QStringLiteral("To")), QStringLiteral("a@example.com, Boss <b@example.com>"));
    EXPECT_EQ(m.header(QStringLiteral("Subject")), QString());
    EXPECT_EQ(m.contentType, QStringLiteral("multipart/mixed"));

    // The message holds an empty text part, then one attachment per upload entry in the list's
    // order.
    ASSERT_EQ(m.parts.size(), 5u);
    EXPECT_EQ(m.parts[0].contentType, QStringLiteral("text/plain"));
    EXPECT_EQ(m.parts[0].charset, QStringLiteral("Windows-1251"));
    EXPECT_EQ(m.parts[0].transferEncoding, QStringLiteral("8bit"));
    EXPECT_TRUE(m.parts[0].payload.isEmpty());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(m.parts[i + 1].filename, files[i].file);
        EXPECT_EQ(m.parts[i + 1].payload, install.read("_mail/" + files[i].file)) << files[i].file.toStdString();
    }
    // The configured password must not appear anywhere in the recorded session data.
    EXPECT_FALSE(m.data.contains("s3cret"));

    // Sync is stamped with the track's start time, written with a blank in place of %20.
    EXPECT_EQ(reg(QStringLiteral("3"), QStringLiteral("Sync")), QStringLiteral("11.12.2026 9:05:07"));
    EXPECT_EQ(reloads, 1);
    // The bar followed the bytes of the message; the panel stays.
    ASSERT_EQ(gauge.ranges.size(), 1u);
    // The range is the full message size, and the bar ends at its maximum.
    EXPECT_EQ(gauge.ranges[0], m.data.size());
    EXPECT_EQ(gauge.position, gauge.ranges[0]);
    EXPECT_TRUE(gauge.shown);
    EXPECT_EQ(gauge.colour, kv::calendar::GaugePanel::Colour::Green);
    EXPECT_EQ(gauge.texts, (std::vector<QString>{QStringLiteral("Отправляем трек..."), QStringLiteral("Подключение к SMTP..."),
                                                 QStringLiteral("Передача файла 1 из 4..."), QStringLiteral("Передача файла 2 из 4..."),
                                                 QStringLiteral("Передача файла 3 из 4..."), QStringLiteral("Передача файла 4 из 4..."),
                                                 QStringLiteral("Отправляем письмо..."), QStringLiteral("Отключаемся от SMTP...")}));
    // No wait is recorded, since the red bar's pause only comes on failure.
    EXPECT_TRUE(fake.waits.empty());
}

TEST_F(MailTest, WithoutAnExportTheMessageGoesWithoutAttachments)
{
    SmtpRecorder server(install.file(QStringLiteral("smtp.jsonl")), QStringLiteral("unit7"), QStringLiteral("s3cret"));
    configure(server.port(), QStringLiteral("s3cret"), QStringLiteral("one@example.com"));
    writeField(2, QStringLiteral("ПОЛЕ"));

    // The upload list is empty: no export was run.
    ASSERT_TRUE(mail.bSyncClick({}));
    const auto got = server.messages();
    ASSERT_EQ(got.size(), 1u);
    // With nothing attached the message is a single text/plain part, not multipart, still in
    // Windows-1251 and 8bit.
    EXPECT_EQ(got[0].contentType, QStringLiteral("text/plain"));
    ASSERT_EQ(got[0].parts.size(), 1u);
    EXPECT_EQ(got[0].parts[0].charset, QStringLiteral("Windows-1251"));
    EXPECT_EQ(got[0].parts[0].transferEncoding, QStringLiteral("8bit"));
    EXPECT_EQ(got[0].rcptTos, QStringList{QStringLiteral("one@example.com")});
    EXPECT_EQ(reg(QStringLiteral("2"), QStringLiteral("Sync")), QStringLiteral("11.12.2026 9:05:07"));
}

TEST_F(MailTest, AFileGoneSinceTheExportSendsNothingAndStampsNothing)
{
    SmtpRecorder server(install.file(QStringLiteral("smtp.jsonl")), QStringLiteral("unit7"), QStringLiteral("s3cret"));
    configure(server.port());
    auto files = exportFixture();
    // files[1] is the lines copy in _mail, removed after the export.
    QFile::remove(files[1].path);

    // The missing file stops the send before any message reaches the server.
    EXPECT_FALSE(mail.bSyncClick(files));
    EXPECT_TRUE(server.messages().empty());
    EXPECT_EQ(gauge.text, QStringLiteral("ОШИБКА ОТПРАВКИ ТРЕКА!"));
    EXPECT_EQ(reg(QStringLiteral("3"), QStringLiteral("Sync")), QStringLiteral("<absent>"));
    ASSERT_EQ(fake.errors.size(), 1u);
    // The error names the file as the upload list spells it.
    EXPECT_TRUE(fake.errors[0].startsWith(QStringLiteral("Файл %1 не отправлен: файла ").arg(files[1].file))) << fake.errors[0].toStdString();
    EXPECT_EQ(logMessages().size(), 1);
}

TEST_F(MailTest, ARefusedLoginOrNoServerShowsTheRedBarAndStampsNothing)
{
    SmtpRecorder server(install.file(QStringLiteral("smtp.jsonl")), QStringLiteral("unit7"), QStringLiteral("s3cret"));
    const int ports[] = {server.port(), 1}; // a wrong password; nobody listening
    for (const int port : ports) {
        // Both runs use a wrong password, and the second never reaches a server.
        configure(port, QStringLiteral("wrong"));
        const auto files = exportFixture();
        // Waits are cleared per run, so each run shows exactly one 3000 ms pause for the red bar.
        fake.waits.clear();

        EXPECT_FALSE(mail.bSyncClick(files));
        EXPECT_EQ(gauge.text, QStringLiteral("ОШИБКА ОТПРАВКИ ТРЕКА!"));
        EXPECT_EQ(gauge.colour, kv::calendar::GaugePanel::Colour::Red);
        EXPECT_EQ(gauge.position, gauge.maximum());
        EXPECT_EQ(fake.waits, std::vector<int>{3000});
        EXPECT_TRUE(gauge.shown);
        EXPECT_EQ(reg(QStringLiteral("3"), QStringLiteral("Sync")), QStringLiteral("<absent>"));
        EXPECT_EQ(reloads, 0);
        EXPECT_TRUE(fake.errors.empty()); // no error box, only the bar
    }
    // Why stays in the log, one line per failure.
    const QStringList log = logMessages();
    ASSERT_EQ(log.size(), 2);
    for (const QString& line : log)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Письмо не отправлено: "))) << line.toStdString();
    EXPECT_TRUE(server.messages().empty());
    const auto auths = server.auths();
    // Only the recording server saw a login attempt, and it refused that one.
    ASSERT_EQ(auths.size(), 1u);
    EXPECT_EQ(auths[0].mechanism, QStringLiteral("LOGIN"));
    EXPECT_FALSE(auths[0].ok);
}

TEST_F(MailTest, AServerOfferingTlsNeverSeesThePasswordInTheClear)
{
    // A server that offers STARTTLS with a certificate this unit does not
    // trust: the client asks for TLS, refuses the certificate and never
    // sends its login.
    const QStringList tls = certificate();
    // The test needs openssl, so an empty certificate list fails it here.
    ASSERT_EQ(tls.size(), 2);
    SmtpRecorder server(install.file(QStringLiteral("smtp.jsonl")), QStringLiteral("unit7"), QStringLiteral("s3cret"), tls);
    ASSERT_GT(server.port(), 0);
    // The plain login is not allowed for this run.
    configure(server.port(), QStringLiteral("s3cret"), QStringLiteral("a@example.com"), false);
    writeField(2, QStringLiteral("ПОЛЕ"));

    EXPECT_FALSE(mail.bSyncClick({}));
    EXPECT_EQ(gauge.text, QStringLiteral("ОШИБКА ОТПРАВКИ ТРЕКА!"));
    EXPECT_EQ(server.starttls(), 1);
    EXPECT_TRUE(server.auths().empty());
    EXPECT_TRUE(server.messages().empty());
    EXPECT_EQ(reg(QStringLiteral("2"), QStringLiteral("Sync")), QStringLiteral("<absent>"));
}

TEST_F(MailTest, WithALoginConfiguredTheConnectionMustBeEncrypted)
{
    // A server that lists STARTTLS and then refuses it with 454, as anyone on
    // the path may, and a server that offers AUTH but no STARTTLS: neither
    // receives the login or the message unless the plain login is allowed.
    const QStringList tls = certificate();
    ASSERT_EQ(tls.size(), 2);
    // Each case gives the server's TLS files, extra server arguments and how many STARTTLS
    // commands the server should see.
    struct Case {
        const char* name;
        QStringList tls;
        QStringList extra;
        int starttls;
    };
    const Case cases[] = {
        {"STARTTLS refused with 454", tls, {QStringLiteral("--refuse-starttls")}, 1},
        {"AUTH without STARTTLS", {}, {}, 0},
    };
    int k = 0;
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to every failure inside the loop.
        SCOPED_TRACE(c.name);
        // Each server logs to its own file, smtp1.jsonl and then smtp2.jsonl.
        SmtpRecorder server(install.file(QStringLiteral("smtp%1.jsonl").arg(++k)), QStringLiteral("unit7"), QStringLiteral("s3cret"), c.tls, c.extra);
        ASSERT_GT(server.port(), 0);
        configure(server.port(), QStringLiteral("s3cret"), QStringLiteral("a@example.com"), false);
        writeField(2, QStringLiteral("ПОЛЕ"));
        EXPECT_FALSE(mail.bSyncClick({}));
        EXPECT_EQ(gauge.text, QStringLiteral("ОШИБКА ОТПРАВКИ ТРЕКА!"));
        // The refusing server sees one STARTTLS, and the one that lacks it sees none.
        EXPECT_EQ(server.starttls(), c.starttls);
        EXPECT_TRUE(server.auths().empty());
        EXPECT_TRUE(server.messages().empty());
        EXPECT_EQ(reg(QStringLiteral("2"), QStringLiteral("Sync")), QStringLiteral("<absent>"));

        // AllowPlainLogin=1 is the owner's explicit choice: then it goes.
        configure(server.port(), QStringLiteral("s3cret"), QStringLiteral("a@example.com"), true);
        EXPECT_TRUE(mail.bSyncClick({})) << server.errors().toStdString();
        ASSERT_EQ(server.messages().size(), 1u);
        // The same server now receives the login and the message.
        EXPECT_EQ(server.messages()[0].login, QStringLiteral("unit7"));
    }
}

TEST_F(MailTest, AServerWithoutEncryptionOrLoginStillTakesTheMail)
{
    // --no-auth makes a server that offers neither TLS nor AUTH.
    SmtpRecorder server(install.file(QStringLiteral("smtp.jsonl")), QStringLiteral("unit7"), QStringLiteral("s3cret"), {},
                        {QStringLiteral("--no-auth")});
    ASSERT_GT(server.port(), 0);
    configure(server.port(), QStringLiteral("s3cret"), QStringLiteral("a@example.com"), false);
    writeField(2, QStringLiteral("ПОЛЕ"));
    EXPECT_TRUE(mail.bSyncClick({})) << server.errors().toStdString();
    const auto got = server.messages();
    ASSERT_EQ(got.size(), 1u);
    // No login was sent, and the mail is still accepted and stamped.
    EXPECT_EQ(got[0].login, QString());
    EXPECT_TRUE(server.auths().empty());
    EXPECT_NE(reg(QStringLiteral("2"), QStringLiteral("Sync")), QStringLiteral("<absent>"));
}

TEST_F(MailTest, AServerThatStopsAfterEhloFailsAfterTheLimitOrOnTheExitKey)
{
    QProcess stall;
    // Uses /usr/bin/python3 when present, otherwise python3 from PATH. The helper prints its port
    // on its first line.
    stall.start(QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"), {QStringLiteral(KV_TEST_SUPPORT_DIR "/stall_server.py"), QStringLiteral("--smtp")});
    // Waits up to 5 s for the start and 10 s for the port line.
    ASSERT_TRUE(stall.waitForStarted(5000) && stall.waitForReadyRead(10000));
    const int port = stall.readLine().trimmed().toInt();
    ASSERT_GT(port, 0);
    configure(port, QStringLiteral("s3cret"), QStringLiteral("a@example.com"), false);
    writeField(2, QStringLiteral("ПОЛЕ"));

    // Every time the screen is repainted a minute passes on the test's clock.
    gauge.onEvents = [this] { fake.advance(60 * 1000); };
    EXPECT_FALSE(mail.bSyncClick({}));
    EXPECT_EQ(gauge.text, QStringLiteral("ОШИБКА ОТПРАВКИ ТРЕКА!"));
    // Fake time must land between the wait limit and fifteen minutes past it.
    EXPECT_GE(fake.ticks, kv::calendar::SmtpClient::kWaitLimitMs);
    EXPECT_LE(fake.ticks, kv::calendar::SmtpClient::kWaitLimitMs + 15 * 60 * 1000); // the handshake's minutes, the red bar

    // The exit key while it waits: the wait ends at once, without the 3 s red bar.
    fake.ticks = 0;
    fake.waits.clear();
    int events = 0;
    // Cancel is called on the tenth repaint, while the client is still waiting.
    gauge.onEvents = [&] {
        if (++events == 10)
            mail.cancel();
    };
    EXPECT_FALSE(mail.bSyncClick({}));
    // No fake time passed and no red-bar wait ran, so cancel ended the wait at once.
    EXPECT_EQ(fake.ticks, 0);
    EXPECT_TRUE(fake.waits.empty());
    EXPECT_EQ(reg(QStringLiteral("2"), QStringLiteral("Sync")), QStringLiteral("<absent>"));
    // The stall server is killed, and the test waits up to two seconds for it to end.
    stall.kill();
    stall.waitForFinished(2000);
}

// What a mail reader makes of the address headers: Python's e-mail parser
// (its modern policy decodes encoded words), as JSON.
QJsonObject parsedAddresses(const QByteArray& message)
{
    // The script reads the message from stdin and notes whether every header byte is below 128. It
    // gathers parser defects for the message and for each address header, and prints From and To
    // as name and address pairs.
    static const char* script = R"(import sys, json, email, email.policy
raw = sys.stdin.buffer.read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
out = {"asciiHeaders": all(b < 128 for b in raw.split(b"\r\n\r\n", 1)[0]), "defects": [str(d) for d in msg.defects]}
for h in ("From", "To"):
    v = msg[h]
    out[h] = [[a.display_name, a.addr_spec] for a in v.addresses]
    out["defects"] += [str(d) for d in v.defects]
print(json.dumps(out))
)";
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    // Without python3 the result is empty, which the caller's assert reports.
    if (!py.waitForStarted())
        return {};
    py.write(message);
    // Closing stdin ends the script's read of the whole message.
    py.closeWriteChannel();
    py.waitForFinished();
    // The script's stdout is parsed as one JSON object.
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

QJsonArray mailbox(const QString& name, const QString& box)
{
    // A mailbox as the script prints it: display name, then address.
    return QJsonArray{name, box};
}

TEST(MailMessageText, NamesInAddressHeadersAreEncodedWordsAMailReaderDecodes)
{
    // The long Cyrillic name forces the To header to be folded.
    const QString longName = QStringLiteral("Главный агроном хозяйства Северное поле имени Ёлкина");
    MailMessage m(QStringLiteral("Агрегат 7 <unit7@example.com>"),
                  QStringLiteral("Иванов Иван <ivan@example.com>, \"Петров, Пётр\" <petr@example.com>, plain@example.com, Boss <b@example.com>, ")
                      + longName + QStringLiteral(" <chief@example.com>, \"Smith, J.\" <js@example.com>"),
                  QDateTime(QDate(2026, 12, 11), QTime(9, 5, 7), Qt::UTC));
    const QByteArray all = m.toBytes();
    const QJsonObject parsed = parsedAddresses(all);
    ASSERT_FALSE(parsed.isEmpty()) << all.toStdString();
    // Header bytes must all be ASCII, so Cyrillic names have to go as encoded words.
    EXPECT_TRUE(parsed[QStringLiteral("asciiHeaders")].toBool()) << all.left(all.indexOf("\r\n\r\n")).toStdString();
    EXPECT_EQ(parsed[QStringLiteral("defects")].toArray(), QJsonArray());
    EXPECT_EQ(parsed[QStringLiteral("From")].toArray(), QJsonArray{mailbox(QStringLiteral("Агрегат 7"), QStringLiteral("unit7@example.com"))});
    // Quoted commas stay inside their display names, and the bare address gets an empty name.
    EXPECT_EQ(parsed[QStringLiteral("To")].toArray(),
              (QJsonArray{mailbox(QStringLiteral("Иванов Иван"), QStringLiteral("ivan@example.com")),
                          mailbox(QStringLiteral("Петров, Пётр"), QStringLiteral("petr@example.com")),
                          mailbox(QString(), QStringLiteral("plain@example.com")),
                          mailbox(QStringLiteral("Boss"), QStringLiteral("b@example.com")),
                          mailbox(longName, QStringLiteral("chief@example.com")),
                          mailbox(QStringLiteral("Smith, J."), QStringLiteral("js@example.com"))}))
        << all.left(all.indexOf("\r\n\r\n")).toStdString();
    // One mailbox a line once they do not fit on one.
    EXPECT_TRUE(all.contains(",\r\n plain@example.com,\r\n Boss <b@example.com>,\r\n"));

    // The envelope takes the same mailboxes, a quoted comma included.
    EXPECT_EQ(kv::calendar::mailboxes(QStringLiteral("\"Петров, Пётр\" <petr@example.com>, a@example.com")),
              (QStringList{QStringLiteral("petr@example.com"), QStringLiteral("a@example.com")}));
}

TEST(MailMessageText, SizeIsKnownBeforeSendingAndAttachmentsRoundTrip)
{
    kv::test::TempInstall dir;
    // 57 bytes encode to exactly one 76-character base64 line. The sizes therefore sit on either
    // side of one line, two lines and 57·1024 bytes, with 0 for an empty file and 200000 for a
    // large one.
    const int sizes[] = {0, 1, 2, 3, 56, 57, 58, 114, 57 * 1024 - 1, 57 * 1024, 57 * 1024 + 1, 200000};
    MailMessage m(QStringLiteral("unit@example.com"), QStringLiteral("x@example.com"), QDateTime(QDate(2026, 12, 11), QTime(9, 5, 7), Qt::UTC));
    std::vector<QByteArray> contents;
    for (const int s : sizes) {
        QByteArray bytes(s, Qt::Uninitialized);
        for (int i = 0; i < s; ++i)
            bytes[i] = char((i * 7 + s) & 0xFF);
        const QString name = QStringLiteral("f%1.bin").arg(s);
        dir.write(name, bytes);
        m.attach(dir.file(name), name);
        contents.push_back(bytes);
    }
    // f0.bin is attached a second time under a Cyrillic file name.
    m.attach(dir.file(QStringLiteral("f0.bin")), QStringLiteral("ПОЛЕ.txt"));
    const QByteArray all = m.toBytes();
    // size() must equal the length of the built message, so the progress range can be set before
    // sending.
    EXPECT_EQ(m.size(), all.size());

    // Every part decodes back, in lines of at most 76 characters.
    const qsizetype b = all.indexOf("boundary=\"") + 10;
    const QByteArray boundary = "--" + all.mid(b, all.indexOf('"', b) - b);
    qsizetype at = all.indexOf(boundary);
    std::vector<QByteArray> bodies;
    // The loop walks from delimiter to delimiter, and each body starts after its part's first
    // blank line. The closing delimiter has no further match, so the loop ends there.
    while (at >= 0) {
        const qsizetype next = all.indexOf("\r\n" + boundary, at + boundary.size());
        if (next < 0)
            break;
        const QByteArray part = all.mid(at, next - at);
        bodies.push_back(part.mid(part.indexOf("\r\n\r\n") + 4));
        // Adding 2 skips the CRLF that precedes the delimiter just found.
        at = next + 2;
    }
    ASSERT_EQ(bodies.size(), std::size(sizes) + 2); // the text part, the files, the Cyrillic name
    EXPECT_TRUE(bodies[0].isEmpty());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(QByteArray::fromBase64(bodies[i + 1]), contents[i]) << sizes[i];
        // Splitting at LF leaves the CR on each line, hence the limit of 77.
        for (const QByteArray& line : bodies[i + 1].split('\n'))
            EXPECT_LE(line.size(), 77) << sizes[i]; // 76 and the CR
    }
    EXPECT_TRUE(all.contains("filename=\"=?Windows-1251?B?z87LxS50eHQ=?=\"")); // ПОЛЕ.txt, an encoded word
    // The message must end with the closing delimiter and a CRLF.
    EXPECT_TRUE(all.endsWith(boundary + "--\r\n"));
}

} // namespace
