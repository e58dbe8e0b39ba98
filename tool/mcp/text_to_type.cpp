#include "tool/mcp/text_to_type.h"

#include <unicode/utf.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>

namespace kestrim::tool::mcp {
namespace {

// At most this many of the skipped characters are named.
constexpr size_t kNamedSkips = 8;

bool typeable(UChar32 c) {
    if (c == '\b' || c == '\t' || c == '\n' || c == '\r') return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    return !U_IS_UNICODE_NONCHAR(c);
}

std::string codePointName(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

}  // namespace

TextToType prepareTyping(std::string_view utf8) {
    TextToType out;
    out.text.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) continue;  // not reached with valid UTF-8
        // A carriage return before a line feed ends the same line.
        if (c == '\r' && i < length && s[i] == '\n') continue;
        if (!typeable(c)) {
            out.skipped.push_back(static_cast<char32_t>(c));
            continue;
        }
        out.text.append(utf8.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
        ++out.characters;
    }
    return out;
}

std::string describeTyping(const TextToType& typing) {
    std::string out = "typed " + std::to_string(typing.characters) +
                      (typing.characters == 1 ? " character" : " characters");
    if (typing.skipped.empty()) return out;
    std::vector<char32_t> distinct;
    for (const char32_t c : typing.skipped)
        if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
    out += "; skipped " + std::to_string(typing.skipped.size()) + " that cannot be typed (";
    for (size_t i = 0; i < distinct.size() && i < kNamedSkips; ++i)
        out += (i ? ", " : "") + codePointName(distinct[i]);
    if (distinct.size() > kNamedSkips) out += ", ...";
    return out + ")";
}

}  // namespace kestrim::tool::mcp
