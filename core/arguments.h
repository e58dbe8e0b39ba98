#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The argument rules shared by every command.
namespace kestrim {

// Optional sign then one or more ASCII digits, nothing else, within the
// signed 64-bit range; leading zeros allowed.
std::optional<int64_t> parseIntField(std::string_view field);
// The same within the signed 32-bit range.
std::optional<int32_t> parseInt32Field(std::string_view field);
// A whole-field strtod conversion in the C locale, whatever the process
// locale; no leading blank. May yield an infinity or a NaN.
std::optional<double> parseDoubleField(std::string_view field);
// The shortest field that parseDoubleField reads back as `value` (finite),
// laid out as std::to_chars lays out a double given no format: in fixed or
// scientific notation, whichever is shorter (fixed on a tie), with a whole
// number in fixed notation written exactly ("100", "1e+300", "1.5e-07",
// "9223372036854775808"). To the digit the same text, and made with no call
// that a Mac's C++ library lacks before macOS 13.3.
std::string formatDoubleField(double value);

}  // namespace kestrim
