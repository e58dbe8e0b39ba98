#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kestrim::gnome {

// One key event of a text, as mutter takes it: a key named by its keysym
// (mutter finds its key in the current layout and adds Shift or AltGr
// itself) or by its evdev code.
struct TextKey {
    enum class By { Keysym, Keycode };
    By by = By::Keysym;
    uint32_t code = 0;
    bool pressed = false;
    // A key of a character typed by code point, which the input method
    // takes for itself (Control and Shift aside, nothing of it reaches the
    // application); the last of them commits the character.
    bool composes = false;
    bool commits = false;
    bool operator==(const TextKey&) const = default;
};

// Whether the current layout types a keysym, as KeyboardLayout::types says.
using LayoutTypes = std::function<bool(uint32_t keysym)>;

// The key events that type `codePoints`, in order. A character the layout
// types goes out as its keysym. mutter drops any other, and no layout has
// CJK or emoji, so those go through the input method of GTK and of IBus
// (every application of a GNOME session): Control+Shift+U, the code point's
// hex digits, then space. The digits and the U go by keysym where the
// layout types them, else on the US layout's keys. Code points no key can
// type are skipped.
std::vector<TextKey> textKeys(std::span<const char32_t> codePoints, const LayoutTypes& layoutTypes);

}  // namespace kestrim::gnome
