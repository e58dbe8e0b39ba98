#pragma once

#include <X11/X.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kestrim::x11 {

// The keyboard map as the server hands it to a client of the core protocol:
// for each keycode its keysyms (group 1's two levels, then group 2's, then
// any more) and the modifiers it sets; and the core protocol's rules for the
// keysym a key types in a given state. The server derives this from its XKB
// keymap, and it is what every client that does not speak XKB itself sees.
//
// Threads: none of its own; its owner guards it.
class CoreKeymap {
public:
    CoreKeymap() = default;
    CoreKeymap(unsigned minKeycode, unsigned maxKeycode) : min_(minKeycode), max_(maxKeycode) {}

    unsigned minKeycode() const { return min_; }
    unsigned maxKeycode() const { return max_; }

    // Keycodes [first, first + count) carry `keysyms` now, `perKeycode` each.
    void setKeysyms(unsigned first, unsigned count, unsigned perKeycode, const uint32_t* keysyms);
    // The modifier masks of every keycode (ShiftMask and so on), indexed by keycode.
    void setModifiers(const std::array<uint8_t, 256>& masks);

    // The keysym in `column` of the keycode (0 and 1: group 1 plain and shifted).
    KeySym symAt(unsigned keycode, unsigned column) const;
    uint8_t modifiersOf(unsigned keycode) const { return keycode < 256 ? modifiers_[keycode] : 0; }
    // No keysym and no modifier: free for anyone to bind.
    bool isEmpty(unsigned keycode) const;
    // The keysym the key types in `state` (an event's state: modifiers, with
    // group 2 as the modifier Mode_switch sets), as the core protocol says.
    KeySym translate(unsigned keycode, unsigned state) const;

private:
    const std::vector<KeySym>* symsOf(unsigned keycode) const;
    unsigned groupTwoMask() const;

    unsigned min_ = 8, max_ = 255;
    std::vector<std::vector<KeySym>> syms_;  // indexed by keycode - min_
    std::array<uint8_t, 256> modifiers_{};
};

}  // namespace kestrim::x11
