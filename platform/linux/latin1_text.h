#pragma once

#include <string>
#include <string_view>

// The STRING type of X selections is ISO 8859-1; the agent's text is UTF-8.
namespace kestrim::linux_common {

// Characters outside Latin-1 become "?". `utf8` must be valid UTF-8.
std::string latin1FromUtf8(std::string_view utf8);
std::string utf8FromLatin1(std::string_view latin1);
// Bytes a peer labelled UTF-8, made valid: each ill-formed sequence becomes
// U+FFFD. Never shorter than the input.
std::string wellFormedUtf8(std::string bytes);

}  // namespace kestrim::linux_common
