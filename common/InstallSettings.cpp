/*
 * Fills the shared server and mail settings from Settings.ini, passing each struct's own initial
 * value as the default, so a missing or unconvertible key keeps it. The path overloads load the
 * file once through IniFile, an empty path meaning Settings.ini in the current directory.
 */
#include "InstallSettings.h"

#include "IniFile.h"
#include "InstallPath.h"

namespace kv {
namespace {
IniDocument settings(const QString& path)
{
    return IniFile(path.isEmpty() ? installPath(u"\\Settings.ini") : path).load();
}
} // namespace

ServerSettings readServerSettings(const QString& settingsPath)
{
    return readServerSettings(settings(settingsPath));
}

ServerSettings readServerSettings(const IniDocument& d)
{
    ServerSettings s;
    s.url = d.readString(u"Server", u"Url", s.url);
    while (s.url.endsWith(QLatin1Char('/')))
        s.url.chop(1);
    s.caFile = d.readString(u"Server", u"CaFile", s.caFile);
    s.val = d.readString(u"Install", u"Val", s.val);
    s.num = d.readString(u"Install", u"Num", s.num);
    s.key = d.readString(u"Server", u"Key", s.key).trimmed();
    return s;
}

SmtpSettings readSmtpSettings(const QString& settingsPath)
{
    const IniDocument d = settings(settingsPath);
    SmtpSettings s;
    s.host = d.readString(u"SMTP", u"Host", s.host);
    s.port = d.readInteger(u"SMTP", u"Port", s.port);
    s.user = d.readString(u"SMTP", u"User", s.user);
    s.password = d.readString(u"SMTP", u"Password", s.password);
    s.from = d.readString(u"SMTP", u"From", s.from);
    s.to = d.readString(u"EMAIL", u"TO", s.to);
    // Only exactly 1 turns plain login on; "2", "yes" or no key leave it off.
    s.allowPlainLogin = d.readInteger(u"SMTP", u"AllowPlainLogin", 0) == 1;
    return s;
}

} // namespace kv
