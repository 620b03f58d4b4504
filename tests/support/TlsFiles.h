/*
 * The constructor runs openssl in steps chained with &&: two self-signed authorities, a key and
 * request for the server, an extensions file, and then the server certificate signed by the first
 * authority. The first failing step stops the chain, leaving ok() false and error() naming that
 * step. All files live in a temporary folder that is removed with the object, so the paths from
 * the accessors are valid only while it lives. Keys are written unencrypted with -nodes, so a
 * server can load them without a passphrase.
 */
#pragma once
// Certificates a test makes for itself with the openssl tool: an authority
// of its own (as a farm would run), a server certificate it signs for the
// loopback address, and a second, unrelated authority that must not be
// trusted for that server.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kv::test {

class TlsFiles {
public:
    TlsFiles()
    {
        // The final step signs with ca.pem and ca.key, so the authorities must already exist by
        // then. Every certificate is valid for two days.
        ok_ = authority(QStringLiteral("ca"), QStringLiteral("Farm authority")) && authority(QStringLiteral("other"), QStringLiteral("Another authority"))
            && run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                    path(QStringLiteral("server.key")), QStringLiteral("-out"), path(QStringLiteral("server.csr")), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1")})
            && writeExtensions()
            && run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path(QStringLiteral("server.csr")), QStringLiteral("-CA"),
                    caCert(), QStringLiteral("-CAkey"), path(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-extfile"), path(QStringLiteral("server.ext")), QStringLiteral("-out"), serverCert()});
    }
    bool ok() const { return ok_; }
    QString error() const { return error_; }

    QString caCert() const { return path(QStringLiteral("ca.pem")); }
    QString otherCaCert() const { return path(QStringLiteral("other.pem")); }
    QString serverCert() const { return path(QStringLiteral("server.pem")); }
    QString serverKey() const { return path(QStringLiteral("server.key")); }

private:
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    bool authority(const QString& name, const QString& subject)
    {
        return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), path(name + QStringLiteral(".key")), QStringLiteral("-out"), path(name + QStringLiteral(".pem")),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + subject});
    }
    bool writeExtensions()
    {
        QFile f(path(QStringLiteral("server.ext")));
        // subjectAltName names both the loopback address and localhost, and serverAuth limits the
        // certificate to use by a server.
        return f.open(QIODevice::WriteOnly)
            && f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n") > 0;
    }
    bool run(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        // A timeout, a crash or a nonzero exit all count as failure. error() then holds the
        // subcommand, which is the first argument, along with openssl's merged output.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            error_ = QStringLiteral("openssl %1: %2").arg(args.value(0), QString::fromLocal8Bit(p.readAll()));
            return false;
        }
        return true;
    }

    QTemporaryDir dir_;
    QString error_;
    bool ok_ = false;
};

} // namespace kv::test
