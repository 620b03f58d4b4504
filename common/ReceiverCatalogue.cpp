/*
 * Reads receiver types and their command strings from a parsed gps.ini, one section per receiver
 * named by its number, and turns a command value into the bytes to send. A plain command goes out
 * in Windows-1251 followed by CR LF. A command starting with "#" is a hex form whose bytes go out
 * as written. cutCommands and cutCommandLine report values that IniDocument cut at its length
 * limit.
 */
#include "ReceiverCatalogue.h"

#include "Cp1251.h"

namespace kv {

QStringList parseFreqList(const std::optional<QString>& value)
{
    // A missing FREQ key means the single rate "1"; a present but blank one means no rates.
    // Otherwise empty parts are kept, so "1,,5" gives 1, an empty label and 5.
    if (!value)
        return {QStringLiteral("1")};
    const QString v = value->trimmed();
    if (v.isEmpty())
        return {};
    return v.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

int receiverCount(const IniDocument& gpsIni)
{
    return gpsIni.readInteger(u"RECEIVER", u"COUNT", 0);
}

ReceiverType readReceiver(const IniDocument& gpsIni, int number)
{
    ReceiverType r;
    r.number = number;
    const QString section = QString::number(number);
    r.name = gpsIni.readString(section, u"NAME", QString()).trimmed();
    r.rates = parseFreqList(gpsIni.value(section, u"FREQ"));
    for (int i = 0; i < kCommandSlots; ++i) {
        r.baseConfig[i] = gpsIni.readString(section, QStringLiteral("BASE_CONFIG[%1]").arg(i), QString());
        r.testConfig[i] = gpsIni.readString(section, QStringLiteral("TEST_CONFIG[%1]").arg(i), QString());
    }
    return r;
}

QString rateCommand(const IniDocument& gpsIni, int number, const QString& label)
{
    return gpsIni.readString(QString::number(number), QStringLiteral("FREQ_CONFIG[") + label + QLatin1Char(']'), QString());
}

QStringList cutCommands(const IniDocument& gpsIni, int number, const QString& rateLabel, bool withTest)
{
    const QString section = QString::number(number);
    // Keys are checked in the order rate, base slots, test slots, and each cut one is reported as
    // "[section] key", such as "[3] BASE_CONFIG[0]".
    QStringList keys{QStringLiteral("FREQ_CONFIG[") + rateLabel + QLatin1Char(']')};
    for (int i = 0; i < kCommandSlots; ++i)
        keys << QStringLiteral("BASE_CONFIG[%1]").arg(i);
    for (int i = 0; withTest && i < kCommandSlots; ++i)
        keys << QStringLiteral("TEST_CONFIG[%1]").arg(i);
    QStringList out;
    for (const QString& key : keys)
        if (gpsIni.isCut(section, key))
            out << QStringLiteral("[%1] %2").arg(section, key);
    return out;
}

QString cutCommandLine(const QString& entry)
{
    return QStringLiteral("gps.ini %1: команда длиннее %2 символов обрезана").arg(entry).arg(IniDocument::kMaxValueLength);
}

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

std::optional<QByteArray> DecodeHexCommand(const QString& value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('#')) {
            const int b = cp1251Byte(value[i].unicode());
            // Characters that Windows-1251 lacks go out as "?".
            out.append(char(b < 0 ? '?' : b));
            continue;
        }
        // "#" must be followed by two hex digits: "#41B" gives the byte 0x41 and then B, while a
        // "#" in either of the last two places makes the whole value invalid.
        if (i + 2 >= value.size())
            return std::nullopt;
        const int hi = hexDigit(value[i + 1]);
        const int lo = hexDigit(value[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.append(char(hi * 16 + lo));
        i += 2;
    }
    return out;
}

std::optional<QByteArray> encodeCommand(const QString& value)
{
    if (value.isEmpty())
        return QByteArray();
    // An empty value yields no bytes rather than a failure. A hex form is trimmed and gets no CR
    // LF added.
    if (value.startsWith(QLatin1Char('#')))
        return DecodeHexCommand(value.trimmed());
    return toCp1251(value) + "\r\n";
}

} // namespace kv
