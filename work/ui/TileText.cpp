/*
 * Turns entries of the view table into caption and value texts for the info tiles. Receiver dates
 * and times are parsed from fixed-width digit texts into UTC date-times, shifted by whole hours
 * and written back as two-digit fields. Numeric entries are rounded, truncated or split per entry
 * kind. Entries that only the receiver supplies are blanked while it is lost.
 */
#include "TileText.h"

#include "common/NumberForm.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <optional>

namespace kv::work {
namespace {

// Reads two decimal digits at positions at and at+1, or -1 if either is not a digit; callers check
// the length first, so both positions exist.
int pairAt(const QString& s, int at)
{
    const char16_t a = s[at].unicode(), b = s[at + 1].unicode();
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

std::optional<QTime> timeOf(const QString& time)
{
    // Text must hold at least hhmmss; any further characters are ignored.
    if (time.size() < 6)
        return std::nullopt;
    const int h = pairAt(time, 0), m = pairAt(time, 2), s = pairAt(time, 4);
    if (h < 0 || m < 0 || s < 0 || !QTime::isValid(h, m, s))
        return std::nullopt;
    return QTime(h, m, s);
}

std::optional<QDateTime> localOf(const QString& date, const QString& time, int shift)
{
    if (date.size() < 6)
        return std::nullopt;
    const auto t = timeOf(time);
    const int d = pairAt(date, 0), mo = pairAt(date, 2), y = pairAt(date, 4);
    // The two-digit year is taken as 2000 to 2099, and QDate::isValid rejects impossible days such
    // as 31 in a 30-day month.
    if (!t || d < 0 || mo < 0 || y < 0 || !QDate::isValid(2000 + y, mo, d))
        return std::nullopt;
    // The shift is applied to a UTC date-time, so it can cross midnight: day 31 of a 31-day month
    // at 22:30:00 with shift 3 becomes the 1st of the next month at 01:30:00.
    return QDateTime(QDate(2000 + y, mo, d), *t, Qt::UTC).addSecs(qint64(shift) * 3600);
}

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString whole(double v)
{
    return QString::number(qint64(std::trunc(v)));
}

QString rounded(double v)
{
    return QString::number(roundHalfEven(v));
}

} // namespace

QString localDateText(const QString& date, const QString& time, int shift)
{
    const auto dt = localOf(date, time, shift);
    if (!dt)
        return {};
    const QDate d = dt->date();
    // The year is written modulo 100, so years 2000 to 2099 come back as the same two digits they
    // were read from.
    return two(d.day()) + QLatin1Char('.') + two(d.month()) + QLatin1Char('.') + two(d.year() % 100);
}

QString localTimeText(const QString& date, const QString& time, int shift)
{
    // Without a date there is no fix yet: TIME holds only the start-up
    // placeholder, and a time made of it plus TimeShift would be made up.
    const auto dt = localOf(date, time, shift);
    if (!dt)
        return {};
    const QTime t = dt->time();
    return two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second());
}

TileText tileText(const ViewTable& aView, int i, int timeShift, bool receiverLost)
{
    const TView& e = aView[i];
    // Every entry starts from its own caption, and its Text when it is a text entry, otherwise its
    // Value; the switch below overrides only some of them.
    TileText t{e.Caption, e.isText() ? e.Text : formatGeneral(e.Value)};
    if (receiverLost) {
        switch (i) {
        case view::SPEED:
        case view::FREQ:
        case view::DATE:
        case view::TIME:
        case view::QUALITY:
        case view::PDOP:
            // Returns at once, so the formatting switch below never refills these entries while
            // the receiver is lost.
            t.value.clear();
            return t;
        default:
            break;
        }
    }
    switch (i) {
    case view::SPEED:
    case view::UTM_X:
    case view::UTM_Y:
        t.value = rounded(e.Value);
        break;
    case view::PATH: {
        t.caption = QStringLiteral("ПУТЬ [КМ]");
        // Value is in metres: 12345.6 gives km 12 and m 12345 - 12000 = 345, shown as 12,345;
        // metres are zero-padded to three digits, so 12045 gives 12,045.
        const double km = std::trunc(e.Value / 1000);
        const double m = std::trunc(e.Value) - 1000 * km;
        t.value = whole(km) + QLatin1Char(',') + QStringLiteral("%1").arg(qint64(m), 3, 10, QLatin1Char('0'));
        break;
    }
    case view::AREA:
        t.value = formatGeneral(truncateTo(e.Value, 1));
        break;
    case view::AZIMUT:
        t.value = whole(e.Value);
        break;
    case view::DATE:
        // Without at least six characters of TIME the date is left empty, even when the DATE text
        // itself is complete.
        t.value = aView[view::TIME].Text.size() >= 6 ? localDateText(e.Text, aView[view::TIME].Text, timeShift) : QString();
        break;
    case view::TIME:
        t.value = localTimeText(aView[view::DATE].Text, e.Text, timeShift);
        break;
    case view::FILL:
        // Values other than 0 and 1 keep the general number text set above.
        if (e.Value == 0)
            t.value = QStringLiteral("НЕТ");
        else if (e.Value == 1)
            t.value = QStringLiteral("ВКЛ");
        break;
    case view::SQUARE:
        t.value = e.Value != 0 ? QStringLiteral("ВКЛ") : QStringLiteral("НЕТ");
        break;
    case view::PDOP:
        t.value = e.Text;
        break;
    default:
        break;
    }
    return t;
}

} // namespace kv::work
