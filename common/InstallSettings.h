#pragma once
// Settings of the installation that several programs share: where the
// server and the mail peer are, and who this unit is. All live in
// Settings.ini; these are their defaults.
#include <QString>

namespace kv {

struct ServerSettings {
    QString url = QStringLiteral("http://localhost"); // [Server] Url, no trailing "/"
    // [Server] CaFile: the authority (PEM) that signed an https server's
    // certificate, for a farm's own; empty: the system's authorities.
    QString caFile;
    QString val = QStringLiteral("0");                // [Install] Val
    QString num = QStringLiteral("0");                // [Install] Num
    // [Server] Key: the secret this unit proves itself with to the server
    // (empty: none sent); never logged or shown.
    QString key;
};

struct SmtpSettings {
    QString host = QStringLiteral("localhost");        // [SMTP] Host
    int port = 25;                                     // [SMTP] Port
    QString user;                                      // [SMTP] User
    QString password;                                  // [SMTP] Password: never logged or shown
    QString from = QStringLiteral("unit@example.com"); // [SMTP] From
    QString to = QStringLiteral("service@example.com"); // [EMAIL] TO, comma-separated
    // [SMTP] AllowPlainLogin=1: send the login even where the connection is
    // not encrypted (the password then crosses the network readable).
    bool allowPlainLogin = false;
};

class IniDocument;

// Read from a Settings.ini (empty path: the current directory's).
ServerSettings readServerSettings(const QString& settingsPath = QString());
// The same from a Settings.ini a program has loaded already.
ServerSettings readServerSettings(const IniDocument& settings);
SmtpSettings readSmtpSettings(const QString& settingsPath = QString());

} // namespace kv
