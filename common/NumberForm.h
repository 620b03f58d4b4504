#pragma once
// The number forms of the suite: "," as the decimal separator, the shortest
// text with at most 15 significant digits, truncation and bankers' rounding.
#include <QString>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kv {

// General form: at most 15 significant digits, no trailing zeros, no
// thousands separator; scientific ("1,5E-6", "1E20") only for magnitudes
// of 1e15 and above or below 1e-5, which the suite never writes.
QString formatGeneral(double value);

// The same digits with "." as the separator (KML coordinates).
QString formatGeneralDot(double value);

// Writes the general form into buf (at least 32 bytes); returns its length.
// For hot paths that must not allocate.
int formatGeneralTo(char* buf, double value, char separator = ',');

// Reads a real written with "," (sign, digits, optional fraction, optional
// exponent). Anything else, "." included, is not a number.
std::optional<double> parseReal(QStringView text);
std::optional<double> parseReal(std::string_view text);

// Reads a 32-bit integer: decimal with optional sign, or hexadecimal after
// "0x"/"0X" when the text is longer than two characters.
std::optional<int> parseInteger(QStringView text);
std::optional<int> parseInteger(std::string_view text);

// Whole part: truncation towards zero.
inline double truncate(double v) { return std::trunc(v); }

// Nearest integer, ties to even; beyond the range the nearest end of it,
// not a number 0.
std::int64_t roundHalfEven(double v);

// Truncates to a number of decimals (1520.46 to one decimal is 1520.4).
double truncateTo(double v, int decimals);

} // namespace kv
