#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrim::tool::mcp {

// Text as the type tool hands it to the agent: one Return for each line
// break ("\r\n" is one), and nothing that no keyboard can type.
struct TextToType {
    std::string text;             // UTF-8, what goes to the agent
    size_t characters = 0;        // code points in `text`
    std::vector<char32_t> skipped;  // what was left out, in order
};

// Takes valid UTF-8. Skips the control characters other than backspace, tab
// and the line breaks (NUL, BEL, ESC, DEL, C1 controls) and the Unicode
// non-characters.
TextToType prepareTyping(std::string_view utf8);

// "typed 5 characters", with what was skipped.
std::string describeTyping(const TextToType& typing);

}  // namespace kestrim::tool::mcp
