#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace kestrim::client {

// Command words and key names as people write them and messages show them.

// Letter case changed in ASCII only, as key names and command words are
// written; other bytes stay as they are, whatever the process locale.
inline std::string asciiLowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

inline std::string asciiUpperCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

// The text in double quotes, as a message shows what the user gave.
inline std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

}  // namespace kestrim::client
