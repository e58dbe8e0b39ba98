#pragma once

#include <cstddef>

namespace kestrim {

inline constexpr size_t kMaxLineBytes = 2097152;       // one command line, carriage returns dropped
inline constexpr size_t kMaxClipboardBytes = 1048576;  // clipboard text, UTF-8
inline constexpr size_t kMaxTypeBytes = 65536;         // text of one T command, UTF-8

// Longest Base64 field accepted for a decoded limit, tested before decoding.
constexpr size_t maxEncodedBytes(size_t decodedLimit) { return decodedLimit * 4 / 3 + 8; }

}  // namespace kestrim
