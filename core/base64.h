#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Base64 of RFC 4648: standard alphabet, "=" padding, no line breaks.
namespace kestrim::base64 {

std::string encode(std::span<const uint8_t> bytes);
std::string encode(std::string_view bytes);

// Strict: the length is a multiple of four, every character is of the
// alphabet, padding only at the end. Anything else, white space included,
// yields nothing.
std::optional<std::string> decode(std::string_view text);

}  // namespace kestrim::base64
