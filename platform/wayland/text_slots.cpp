#include "platform/wayland/text_slots.h"

#include <algorithm>

namespace kestrim::wayland {

std::optional<size_t> TextSlots::slotOf(xkb_keysym_t keysym) const {
    const auto it = std::find(keysyms_.begin(), keysyms_.end(), keysym);
    if (it == keysyms_.end()) return std::nullopt;
    return static_cast<size_t>(it - keysyms_.begin());
}

size_t TextSlots::placeRun(std::span<const xkb_keysym_t> wanted) {
    changed_ = false;
    std::vector<bool> pinned(keysyms_.size(), false);  // needed by the run so far
    const auto takeSlot = [&]() -> std::optional<size_t> {
        const auto free = std::find(keysyms_.begin(), keysyms_.end(), XKB_KEY_NoSymbol);
        if (free != keysyms_.end()) return static_cast<size_t>(free - keysyms_.begin());
        for (size_t tried = 0; tried < keysyms_.size(); ++tried) {
            const size_t slot = (nextEviction_ + tried) % keysyms_.size();
            if (!pinned[slot]) {
                nextEviction_ = (slot + 1) % keysyms_.size();
                return slot;
            }
        }
        return std::nullopt;
    };
    for (size_t i = 0; i < wanted.size(); ++i) {
        auto slot = slotOf(wanted[i]);
        if (!slot) {
            slot = takeSlot();
            if (!slot) return i;
            keysyms_[*slot] = wanted[i];
            changed_ = true;
        }
        pinned[*slot] = true;
    }
    return wanted.size();
}

}  // namespace kestrim::wayland
