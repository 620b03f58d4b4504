// kvOffice speaking TLS itself (--tls-cert, --tls-key), with a certificate
// of the test's own authority: the calendar's upload, kvSync's and kvGPS's
// report reach its https address when the unit trusts that authority ([Server]
// CaFile) and are refused, nothing sent, when it trusts another; the login
// cookie is Secure and every answer asks the browser to keep to https; plain
// HTTP on the TLS port gets no answer.
#include "OfficeProcess.h"
#include "OfficeStoreProbe.h"
#include "calendar-export/ExportFixture.h"
#include "support/TlsFiles.h"

#include "calendar/core/PolygonArea.h"
#include "calendar/export/KmlExport.h"
#include "calendar/export/TrackUpload.h"
#include "common/HttpClient.h"
#include "core/PositionReport.h"
#include "core/SettingSteps.h"
#include "core/SatelliteMonitor.h"
#include "core/TerminalText.h"
#include "sync/core/FieldSender.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

namespace {

// Wraps body as an NMEA sentence: the checksum is the XOR of every byte of body, written as two
// upper-case hex digits. A sum of 0x0A gives "a", then "A", then "0A" once rightJustified pads it.
QByteArray nmea(const QByteArray& body)
{
    quint8 sum = 0;
    for (const char c : body)
        sum ^= quint8(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

// One request over TLS, the server's certificate checked against caFile;
// the whole answer (head and body) until the server closes.
QByteArray tlsRequest(int port, const QByteArray& request, const QString& caFile)
{
    // A fresh context per call trusts only the authorities in caFile. With SSL_VERIFY_PEER,
    // SSL_connect fails whenever the server's chain does not lead to one of them, so the answer
    // stays empty.
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(ctx, QFile::encodeName(caFile).constData(), nullptr);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray answer;
    // If connect fails, no TLS object is made; the socket is still closed below and an empty
    // answer is returned.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        // The handshake checks the certificate's name against the loopback address as well as its
        // issuer.
        SSL_set1_host(ssl, "127.0.0.1");
        // An answer is read only after a full handshake and a complete write. Reading goes on
        // until SSL_read returns zero or less, which is when the server closes; the requests send
        // Connection: close for that reason.
        if (SSL_connect(ssl) == 1 && SSL_write(ssl, request.constData(), int(request.size())) == int(request.size())) {
            char buf[16384];
            for (int n; (n = SSL_read(ssl, buf, sizeof buf)) > 0;)
                answer.append(buf, n);
        }
        SSL_free(ssl);
    }
    // Clears what a failed handshake left in OpenSSL's error queue for this thread, so later
    // OpenSSL calls in the same test do not see it.
    ERR_clear_error();
    ::close(fd);
    SSL_CTX_free(ctx);
    return answer;
}

// Starts kvOffice on TLS with the test authority's server certificate and key. With --open-units,
// units are taken without an enrolled key, so these tests concern the certificate alone.
class OfficeTls : public kv::test::ExportTest {
protected:
    void SetUp() override
    {
        // The certificate files must exist before the server is started with them.
        ASSERT_TRUE(tls.ok()) << tls.error().toStdString();
        office = std::make_unique<kv::test::OfficeProcess>(
            data.path(), QStringList{QStringLiteral("--tls-cert"), tls.serverCert(), QStringLiteral("--tls-key"), tls.serverKey(),
                                     QStringLiteral("--open-units")});
        ASSERT_GT(office->port(), 0) << office->log().toStdString();
        url = "https://127.0.0.1:" + QByteArray::number(office->port());
    }
    // Points the unit's settings at the https address, trusting caFile; an empty caFile stands for
    // the system's authorities. It then writes field number field with three GBASE records, so
    // export and sync have a field to send.
    void configure(const QString& caFile, int field = 3)
    {
        writeSettings({QStringLiteral("[Server]"), QStringLiteral("Url=") + QString::fromLatin1(url), QStringLiteral("CaFile=") + caFile,
                       QStringLiteral("[Install]"), QStringLiteral("Val=KV"), QStringLiteral("Num=0042")});
        writeField(field, QStringLiteral("ПОЛЕ"));
        QByteArray t = header();
        t += record("5530", "3700", "500000", "6152000", "1");
        t += record("5530,0054", "3700", "500000", "6152010", "1");
        t += record("5530,0108", "3700,0100", "500010", "6152020", "0");
        install.write(QStringLiteral("_base/%1/GBASE.txt").arg(field), t);
    }
    // Only the outcome of the send is kept; Sent or Failed is all these tests compare.
    kv::sync::SendResult::Outcome sync(int field) { return kv::sync::FieldSender(gauge).send(field).outcome; }
    // Returns false if the KML export fails, and otherwise the upload's result; the reason for a
    // refusal is read from fake.errors.
    bool exportAndUpload()
    {
        kv::calendar::KmlExport exporter(gauge, [](int k) { return kv::calendar::PolygonArea(k); });
        if (!exporter.ExportKml())
            return false;
        kv::calendar::TrackUpload upload(gauge, {});
        return upload.bHTTPClick(exporter.files());
    }
    // Feeds an RMC and a GGA with fix quality 4 in RTK mode, then sends the report through an
    // HttpClient that trusts only caFile. The panel colour shows the outcome: Green when it
    // reached the office, Red when it was refused.
    kv::gps::PanelColour report(const QString& caFile)
    {
        kv::gps::SatelliteMonitor monitor;
        kv::gps::TerminalText terminal;
        kv::gps::PositionReport r;
        monitor.feed(nmea("GNRMC,090507.00,A,5502.1234,N,03712.5678,E,10.0,45.0,111226,,,R")
                         + nmea("GNGGA,090507.00,5502.1234,N,03712.5678,E,4,08,0.9,150.0,M,14.0,M,,"),
                     {false, kv::gps::ModeRtk}, terminal, r);
        kv::HttpClient http;
        http.setCaFile(caFile);
        return r.run(true, http, url + "/trek_addRtk.php", "KV", "0042").colour;
    }

    kv::test::TlsFiles tls;
    QTemporaryDir data;
    std::unique_ptr<kv::test::OfficeProcess> office;
    QByteArray url;
};

TEST_F(OfficeTls, UnitsReachTheOfficeWhenTheyTrustTheFarmsAuthority)
{
    configure(tls.caCert());
    ASSERT_TRUE(exportAndUpload()) << (fake.errors.empty() ? std::string() : fake.errors.front().toStdString());
    // Field 4 is a second field, so after the upload of field 3 the store holds the two fields
    // counted below.
    configure(tls.caCert(), 4);
    EXPECT_EQ(sync(4), kv::sync::SendResult::Sent) << (fake.errors.empty() ? std::string() : fake.errors.front().toStdString());
    EXPECT_EQ(report(tls.caCert()), kv::gps::PanelColour::Green);
    kv::test::StoreProbe probe(data.path(), {});
    EXPECT_EQ(probe.rows(QStringLiteral("fields")), 2);
    EXPECT_GE(probe.rows(QStringLiteral("field_files")), 1);
    EXPECT_EQ(probe.rows(QStringLiteral("positions")), 1);
}

TEST_F(OfficeTls, ACertificateOfAnotherAuthorityIsRefusedAndNothingIsSent)
{
    // Both an unrelated authority and the system's default authorities must fail against the test
    // authority's certificate. Each pass clears fake.errors so that only its own refusal is
    // checked.
    for (const QString& caFile : {tls.otherCaCert(), QString()}) {
        SCOPED_TRACE(caFile.isEmpty() ? "the system's authorities" : "another authority");
        fake.errors.clear();
        configure(caFile);
        EXPECT_FALSE(exportAndUpload());
        ASSERT_FALSE(fake.errors.empty());
        EXPECT_TRUE(fake.errors.front().contains(QStringLiteral("certificate"))) << fake.errors.front().toStdString();
        EXPECT_EQ(sync(3), kv::sync::SendResult::Failed);
        EXPECT_EQ(report(caFile), kv::gps::PanelColour::Red);
    }
    // After both passes, the store shows that no upload or report got through.
    kv::test::StoreProbe probe(data.path(), {});
    EXPECT_EQ(probe.rows(QStringLiteral("received_files")), 0);
    EXPECT_EQ(probe.rows(QStringLiteral("positions")), 0);
}

TEST_F(OfficeTls, TheLoginCookieIsSecureAndAnswersKeepTheBrowserOnHttps)
{
    const QByteArray body = "name=" + QByteArray(kv::test::kOfficeUser) + "&password=" + QByteArray(kv::test::kOfficePassword);
    const QByteArray answer = tlsRequest(office->port(),
                                         "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://127.0.0.1\r\nConnection: close\r\nContent-Type: "
                                         "application/x-www-form-urlencoded\r\nContent-Length: "
                                             + QByteArray::number(body.size()) + "\r\n\r\n" + body,
                                         tls.caCert());
    // A successful login answers 303.
    ASSERT_TRUE(answer.startsWith("HTTP/1.1 303")) << answer.toStdString();
    // The head is lower-cased so that header names and the Secure attribute match whatever case
    // the server writes.
    const QByteArray head = answer.left(answer.indexOf("\r\n\r\n")).toLower();
    EXPECT_TRUE(head.contains("set-cookie: kvoffice_session=")) << head.toStdString();
    EXPECT_TRUE(head.contains("; secure")) << head.toStdString();
    EXPECT_TRUE(head.contains("strict-transport-security: max-age=")) << head.toStdString();

    // Plain HTTP on the TLS port is not answered in plain HTTP.
    EXPECT_EQ(kv::test::rawRequest(office->port(), "GET /login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").status, 0);
    // The plain attempt does not stop the port from answering TLS afterwards.
    EXPECT_TRUE(tlsRequest(office->port(), "GET /login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", tls.caCert()).startsWith("HTTP/1.1 200"));
}

} // namespace
