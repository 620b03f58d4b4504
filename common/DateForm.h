#pragma once
// Dates dd.mm.yyyy and times h:mm:ss (24-hour clock), as every file and
// screen of the suite writes them. Date-times carry no time zone: the
// receiver's UTC plus the configured shift is the cab's local time.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QString>
#include <optional>

namespace kv {

QString formatDate(const QDate& date);   // 11.12.2026
QString formatTime(const QTime& time);   // 9:05:07

// Reads "d.m.yyyy" (one or two digits for day and month).
std::optional<QDate> parseDate(QStringView text);
// Reads "h:mm:ss" or "h:mm" (one or two digits each).
std::optional<QTime> parseTime(QStringView text);
// Both together; the result is a plain (UTC-spec) date-time for comparison.
std::optional<QDateTime> parseDateTime(QStringView date, QStringView time);

// Adds whole hours, carrying into the date (23:30 + 2 h is 1:30 next day).
QDateTime addHours(const QDateTime& dt, int hours);

} // namespace kv
