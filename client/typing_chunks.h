#pragma once

#include <cstddef>
#include <string_view>

namespace kestrim::client {

// The most characters one typing line carries. The agent reads its next
// line only once a line is typed (on X11 a character outside the keymap
// takes about 10 ms), so a long text goes as many short lines: a caller can
// stop between two of them, and another client's command waits for one
// short line, not the whole text.
inline constexpr size_t kTypingChunkCharacters = 200;

// The length in bytes of the first piece of `text` (valid UTF-8): at most
// `maxCharacters` characters (Unicode scalar values), none of them split.
size_t typingChunkLength(std::string_view text, size_t maxCharacters = kTypingChunkCharacters);

}  // namespace kestrim::client
