#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace kestrim::wayland {

// The keycodes of the agent's keymap set aside for typing: each holds one
// keysym a text needs that the US layout's keys do not type unshifted. When
// a text needs more keysyms than there are slots, slots are given new
// keysyms between characters, and a new keymap goes to the compositor.
//
// Threads: none of its own; its owner guards it.
class TextSlots {
public:
    explicit TextSlots(size_t count) : keysyms_(count, XKB_KEY_NoSymbol) {}

    // Slot i's keysym; NoSymbol while it is free.
    const std::vector<xkb_keysym_t>& keysyms() const { return keysyms_; }
    std::optional<size_t> slotOf(xkb_keysym_t keysym) const;

    // Fills the slots so that they hold the longest prefix of `wanted` they
    // can, keeping in place the keysyms already held that the prefix needs,
    // and returns the prefix's length (at least 1 when `wanted` is not empty).
    // changed() then says whether a keysym was given a slot.
    size_t placeRun(std::span<const xkb_keysym_t> wanted);
    bool changed() const { return changed_; }

private:
    std::vector<xkb_keysym_t> keysyms_;
    size_t nextEviction_ = 0;  // slots are taken back in turn
    bool changed_ = false;
};

}  // namespace kestrim::wayland
