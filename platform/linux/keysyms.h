#pragma once

#include <X11/X.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/input_event.h"

namespace kestrim::linux_common {

// The keysym of the key a virtual key code names, unshifted as on a US
// keyboard; Command is Super, Option is Alt. Nothing for codes the agent
// never sends.
std::optional<KeySym> keysymForKeyCode(kestrim::KeyCode code);

// The keysym that types a code point: Latin-1 keysyms up to U+00FF, Unicode
// keysyms above. Nothing for code points no key can type: controls other
// than backspace, tab, line feed and carriage return (which are the keys of
// the same name), surrogates and noncharacters.
std::optional<KeySym> keysymForCodePoint(char32_t codePoint);

// Code points of UTF-16 text, surrogate pairs joined; a lone surrogate is
// passed through as itself (it has no keysym).
std::vector<char32_t> codePointsOf(std::u16string_view text);

}  // namespace kestrim::linux_common
