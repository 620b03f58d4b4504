#include "SatelliteTables.h"

#include "NmeaSplitter.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace kv::gps {

QColor satelliteColour(int prn)
{
    if (prn >= 1 && prn <= 32)
        return colour::green;
    if (prn >= 33 && prn <= 64)
        return colour::yellow;
    if (prn >= 65 && prn <= 96)
        return colour::red;
    return colour::black;
}

void showOnBar(BarState& bar, const Satellite& entry)
{
    bar.colour = satelliteColour(entry.prn);
    if (entry.snr > 0) {
        bar.length = std::min(entry.snr, 100);
        bar.hint = QString::number(entry.prn);
        bar.hintOn = true;
    } else {
        // In view without a signal: a stub, so the satellite still shows.
        bar.length = entry.prn > 0 ? 2 : 0;
    }
}

namespace {

// A decimal integer with an optional sign; nullopt for anything else.
std::optional<int> decimal(QByteArrayView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        v = v * 10 + (text[i] - '0');
        if (v > 2147483648LL)
            return std::nullopt;
    }
    v = negative ? -v : v;
    if (v > 2147483647LL)
        return std::nullopt;
    return int(v);
}

// The message names the field by its number only: nothing the line sent
// goes into the error box.
[[noreturn]] void fail(const NmeaSplitter& m, int i)
{
    throw GsvFieldError(QStringLiteral("Ошибка в сообщении %1: поле %2 не является целым числом")
                            .arg(m.value(0) == "$GLGSV" ? QStringLiteral("$GLGSV") : QStringLiteral("$GPGSV"))
                            .arg(i)
                            .toStdString());
}

// The counts of a message: a number is required.
int required(const NmeaSplitter& m, int i)
{
    const auto v = decimal(m.value(i));
    if (!v)
        fail(m, i);
    return *v;
}

// Satellite values: an empty field (or the end marker) reads as 0.
int optional0(const NmeaSplitter& m, int i)
{
    if (m.value(i).isEmpty())
        return 0;
    return required(m, i);
}

} // namespace

int gsvSignalId(const NmeaSplitter& message)
{
    // Address, page count, page number, satellites in view, then four
    // fields per satellite: one field more is the signal id.
    const QByteArray& text = message.sentence();
    const qsizetype star = text.indexOf('*');
    const auto last = int(std::count(text.begin(), star < 0 ? text.end() : text.begin() + star, ','));
    if (last < 4 || (last - 3) % 4 != 1)
        return -1;
    const QByteArrayView id = message.value(last);
    if (id.size() != 1)
        return -1;
    const char c = id[0];
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool GsvSignalChoice::take(const NmeaSplitter& message)
{
    const int signal = gsvSignalId(message);
    if (signal < 0)
        return true;
    const std::optional<int> page = decimal(message.value(2));
    if (!page)
        return true; // applyGsv reports the field
    if (*page == 1) {
        const auto bit = quint16(1u << signal);
        if (round_ & bit) { // this list again: a new round
            previousRound_ = round_;
            round_ = 0;
        }
        round_ |= bit;
        chosen_ = std::countr_zero(unsigned(round_ | previousRound_));
    }
    return signal == chosen_;
}

void applyGsv(const NmeaSplitter& message, SatelliteTable& table, Bars& bars)
{
    const int m = required(message, 2);
    const int n = required(message, 3);
    table.count = n;
    if (m < 1 || m > kTablePlaces / 4) // only the count changes
        return;
    const int first = 4 * (m - 1);
    const int s = std::min(n - first, 4);
    for (int j = 1; j <= s; ++j) {
        Satellite sat;
        sat.prn = optional0(message, 4 * j);
        sat.elevation = optional0(message, 4 * j + 1);
        sat.azimuth = optional0(message, 4 * j + 2);
        sat.snr = optional0(message, 4 * j + 3);
        table.entries[size_t(first + j - 1)] = sat;
    }
    for (int p = first; p < first + 4; ++p)
        showOnBar(bars[size_t(p)], table.entries[size_t(p)]);
}

} // namespace kv::gps
