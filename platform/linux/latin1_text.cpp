#include "platform/linux/latin1_text.h"

#include <unicode/utf8.h>

#include "core/unicode_text.h"

namespace kestrim::linux_common {

std::string latin1FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        out += c >= 0 && c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return out;
}

std::string utf8FromLatin1(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() * 2);
    for (unsigned char c : latin1) {
        char buffer[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buffer, n, c);
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

std::string wellFormedUtf8(std::string bytes) {
    if (unicode::isValidUtf8(bytes)) return bytes;
    std::string out;
    out.reserve(bytes.size() + 16);
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0) {
            out.append(bytes, static_cast<size_t>(start), static_cast<size_t>(i - start));
        } else {
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

}  // namespace kestrim::linux_common
