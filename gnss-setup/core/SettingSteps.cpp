/*
 * Computes the value one arrow press away from the value now shown in each setup row, each as a
 * pure function of its arguments. Port names step by the number parsed from them, optionally
 * through a list of USB devices. Speeds and rate labels step around a list and wrap at both ends.
 * The mode steps within its range and does not wrap.
 */
#include "SettingSteps.h"

#include <algorithm>

namespace kv::gps {

namespace {

// Optional sign and decimal digits only; anything else is not a number.
std::optional<int> decimal(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping once past 2147483648 keeps value inside qint64 however many digits follow, and
        // still lets "-2147483648" through; "+2147483648" passes this loop and is refused below,
        // once the sign has been applied.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return int(value);
}

} // namespace

int portNumber(const QString& portName)
{
    // mid(3) of a name shorter than four characters is empty, so "COM" or "" gives 0. A device
    // path such as "/dev/ttyUSB0" also gives 0, because "v/ttyUSB0" is not a number.
    return decimal(QStringView(portName).mid(3)).value_or(0);
}

QString nextPortName(const QString& portName)
{
    const int n = portNumber(portName);
    return n >= 29 ? QStringLiteral("COM1") : QStringLiteral("COM%1").arg(n + 1);
}

QString previousPortName(const QString& portName)
{
    const int n = portNumber(portName);
    return n <= 1 ? QStringLiteral("COM9") : QStringLiteral("COM%1").arg(n - 1);
}

QString nextPortName(const QString& portName, const QStringList& usbPorts)
{
    const qsizetype at = usbPorts.indexOf(portName);
    if (at >= 0)
        return at + 1 < usbPorts.size() ? usbPorts[at + 1] : QStringLiteral("COM1");
    // A name that is in no list, with number 29 or above, enters the USB devices at the first one;
    // with no devices it falls through to COM1.
    if (!usbPorts.isEmpty() && portNumber(portName) >= 29)
        return usbPorts.front();
    return nextPortName(portName);
}

QString previousPortName(const QString& portName, const QStringList& usbPorts)
{
    const qsizetype at = usbPorts.indexOf(portName);
    if (at >= 0)
        return at > 0 ? usbPorts[at - 1] : QStringLiteral("COM29");
    return previousPortName(portName);
}

int steppedSpeed(int currentBaud, int direction)
{
    const int count = int(kSpeeds.size());
    const auto it = std::find(kSpeeds.begin(), kSpeeds.end(), currentBaud);
    const int at = it == kSpeeds.end() ? 0 : int(it - kSpeeds.begin());
    // Any direction not above zero steps back: from place 0 (4800), back gives (0 + 6 - 1) % 6 =
    // 5, which is 115200.
    const int to = direction > 0 ? (at + 1) % count : (at + count - 1) % count;
    return kSpeeds[size_t(to)];
}

std::optional<QString> steppedRate(const QStringList& rates, const QString& shown, int direction)
{
    if (rates.isEmpty())
        return std::nullopt;
    const int count = int(rates.size());
    const int found = int(rates.lastIndexOf(shown));
    const int at = found < 0 ? 0 : found;
    const int to = direction > 0 ? (at + 1) % count : (at + count - 1) % count;
    return rates[to];
}

int steppedMode(int mode, int direction)
{
    return validMode(direction > 0 ? mode + 1 : mode - 1);
}

int validMode(int mode)
{
    return std::clamp(mode, int(ModeGnss), int(ModeRover));
}

QString modeText(int mode)
{
    switch (validMode(mode)) {
    case ModeRtk: return QStringLiteral("RTK");
    case ModeRover: return QStringLiteral("ROVER");
    default: return QStringLiteral("GNSS");
    }
}

} // namespace kv::gps
