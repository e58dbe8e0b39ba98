#pragma once

#include <cstdint>
#include <optional>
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

}  // namespace kestrim
