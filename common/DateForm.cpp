/*
 * Formats and parses the suite's dotted dates and colon times. Both parsers split the text with
 * readParts, which accepts only digits and the separator and limits the digits of each part. Qt's
 * validity checks then reject impossible values such as 31.02.
 */
#include "DateForm.h"


namespace kv {
namespace {

// Splits text by sep into at most n numeric parts of 1..maxDigits digits.
bool readParts(QStringView text, QChar sep, int count, const int* maxDigits, int* out)
{
    int part = 0;
    int digits = 0;
    int value = 0;
    // The loop runs one step past the end, so the last part is closed as if a separator followed
    // it.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == sep) {
            // An empty part such as "1..2024" fails, and so does a part beyond count.
            if (digits == 0 || part >= count)
                return false;
            out[part++] = value;
            digits = 0;
            value = 0;
            continue;
        }
        const char16_t ch = text[i].unicode();
        // The maxDigits index is clamped so a surplus part still reads inside the array; the next
        // separator or the end rejects it. The digit limit also keeps value from overflowing.
        if (ch < '0' || ch > '9' || ++digits > maxDigits[part < count ? part : count - 1])
            return false;
        value = value * 10 + (ch - '0');
    }
    return part == count;
}

} // namespace

QString formatDate(const QDate& date)
{
    return QString::asprintf("%02d.%02d.%04d", date.day(), date.month(), date.year());
}

QString formatTime(const QTime& time)
{
    return QString::asprintf("%d:%02d:%02d", time.hour(), time.minute(), time.second());
}

std::optional<QDate> parseDate(QStringView text)
{
    static const int maxDigits[] = {2, 2, 4};
    int p[3];
    // Together with the four-digit limit, the year must be 1000..9999: "5.3.2024" gives {5, 3,
    // 2024}, while "5.3.24" fails.
    if (!readParts(text.trimmed(), QLatin1Char('.'), 3, maxDigits, p) || p[2] < 1000)
        return std::nullopt;
    const QDate d(p[2], p[1], p[0]);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<QTime> parseTime(QStringView text)
{
    static const int maxDigits[] = {2, 2, 2};
    int p[3] = {0, 0, 0};
    const QStringView t = text.trimmed();
    // Three parts are tried first. "9:05" fails that and is read as two parts, with seconds left
    // at 0 from the initialisation.
    if (!readParts(t, QLatin1Char(':'), 3, maxDigits, p) && !readParts(t, QLatin1Char(':'), 2, maxDigits, p))
        return std::nullopt;
    const QTime tm(p[0], p[1], p[2]);
    if (!tm.isValid())
        return std::nullopt;
    return tm;
}

std::optional<QDateTime> parseDateTime(QStringView date, QStringView time)
{
    const auto d = parseDate(date);
    const auto t = parseTime(time);
    if (!d || !t)
        return std::nullopt;
    // A UTC spec keeps comparisons free of the machine's zone and daylight-saving shifts.
    return QDateTime(*d, *t, Qt::UTC);
}

QDateTime addHours(const QDateTime& dt, int hours)
{
    // Widening before multiplying keeps large hour counts from overflowing int.
    return dt.addSecs(qint64(hours) * 3600);
}

} // namespace kv
