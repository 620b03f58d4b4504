#pragma once
// Hot-path number reading on raw bytes (NMEA fields, track records): no
// allocation for the ordinary forms "-12,345"; anything longer or with an
// exponent goes to kv::parseReal, so both accept and produce the same.
#include <string_view>

namespace kv::work {

// Reads sign?, digits, optional "," and digits (at least one digit), or an
// exponent form as kv::parseReal does. The result is correctly rounded.
// False when the text is not such a number (empty, blanks, ".", letters).
bool parseDecimal(std::string_view text, double* out);

// The same after removing leading and trailing blanks and control characters.
bool parseDecimalTrimmed(std::string_view text, double* out);

// Leading and trailing characters up to and including the space removed.
std::string_view trimBlanks(std::string_view text);

} // namespace kv::work
