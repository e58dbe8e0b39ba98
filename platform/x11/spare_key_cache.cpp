#include "platform/x11/spare_key_cache.h"

#include <algorithm>
#include <utility>

namespace kestrim::x11 {

SpareKeyCache::SpareKeyCache(std::vector<uint8_t> keycodes, double grace)
    : keycodes_(std::move(keycodes)), grace_(grace) {
    // Highest keycodes first: tools that borrow a keycode for a moment (the
    // way `xdotool type` does) take the lowest empty one.
    for (auto keycode = keycodes_.rbegin(); keycode != keycodes_.rend(); ++keycode)
        for (uint8_t level : {0, 1}) {
            Slot slot;
            slot.id = SpareSlot{*keycode, level};
            slots_.push_back(slot);
        }
}

const SpareKeyCache::Slot* SpareKeyCache::slotAt(SpareSlot id) const {
    for (const auto& slot : slots_)
        if (slot.id == id) return &slot;
    return nullptr;
}

SpareKeyCache::Slot* SpareKeyCache::slotAt(SpareSlot id) {
    return const_cast<Slot*>(std::as_const(*this).slotAt(id));
}

std::optional<SpareSlot> SpareKeyCache::find(KeySym keysym, bool plainLevelOnly) const {
    for (const auto& slot : slots_)
        if (slot.keysym == keysym && (!plainLevelOnly || slot.id.level == 0)) return slot.id;
    return std::nullopt;
}

bool SpareKeyCache::reusableAt(const Slot& slot, double now) const {
    return slot.holds == 0 && (!slot.lastUsed || (!slot.unsynced && now >= slot.syncedAt + grace_));
}

SpareKeyCache::Decision SpareKeyCache::slotToBind(double now, bool plainLevelOnly) const {
    const Slot* oldest = nullptr;
    for (const auto& slot : slots_) {
        if (slot.holds > 0 || (plainLevelOnly && slot.id.level != 0)) continue;
        if (!slot.lastUsed) return Decision{Decision::Bind, slot.id};
        if (!oldest || *slot.lastUsed < *oldest->lastUsed) oldest = &slot;
    }
    if (!oldest) return Decision{Decision::Exhausted, {}};
    if (oldest->unsynced) return Decision{Decision::SyncFirst, oldest->id};
    if (reusableAt(*oldest, now)) return Decision{Decision::Bind, oldest->id};
    return Decision{Decision::WaitUntil, oldest->id, oldest->syncedAt + grace_};
}

void SpareKeyCache::bind(SpareSlot id, KeySym keysym) {
    if (Slot* slot = slotAt(id)) slot->keysym = keysym;
}

std::pair<KeySym, KeySym> SpareKeyCache::keysymsOf(uint8_t keycode) const {
    const Slot* plain = slotAt(SpareSlot{keycode, 0});
    const Slot* shifted = slotAt(SpareSlot{keycode, 1});
    return {plain ? plain->keysym : NoSymbol, shifted ? shifted->keysym : NoSymbol};
}

void SpareKeyCache::used(SpareSlot id, double now) {
    if (Slot* slot = slotAt(id)) {
        slot->lastUsed = now;
        slot->unsynced = true;
    }
    lastUse_ = std::max(lastUse_, now);
}

void SpareKeyCache::synced(double now) {
    for (auto& slot : slots_) {
        if (!slot.unsynced) continue;
        slot.unsynced = false;
        slot.syncedAt = now;
    }
}

void SpareKeyCache::hold(SpareSlot id) {
    if (Slot* slot = slotAt(id)) ++slot->holds;
}

void SpareKeyCache::letGo(SpareSlot id) {
    if (Slot* slot = slotAt(id); slot && slot->holds > 0) --slot->holds;
}

bool SpareKeyCache::needsSync() const {
    return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.unsynced; });
}

bool SpareKeyCache::anyBound() const {
    return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.keysym != NoSymbol; });
}

std::vector<uint8_t> SpareKeyCache::restorableKeycodes(double now) const {
    std::vector<uint8_t> out;
    for (uint8_t keycode : keycodes_) {
        const Slot& plain = *slotAt(SpareSlot{keycode, 0});
        const Slot& shifted = *slotAt(SpareSlot{keycode, 1});
        const bool bound = plain.keysym != NoSymbol || shifted.keysym != NoSymbol;
        if (bound && reusableAt(plain, now) && reusableAt(shifted, now)) out.push_back(keycode);
    }
    return out;
}

void SpareKeyCache::unbindKeycode(uint8_t keycode) {
    for (uint8_t level : {0, 1})
        if (Slot* slot = slotAt(SpareSlot{keycode, level})) slot->keysym = NoSymbol;
}

SpareKeyCache SpareKeyCache::rebuiltFor(std::vector<uint8_t> keycodes) const {
    SpareKeyCache rebuilt(std::move(keycodes), grace_);
    for (auto& slot : rebuilt.slots_)
        if (const Slot* old = slotAt(slot.id)) slot = *old;
    rebuilt.lastUse_ = lastUse_;
    return rebuilt;
}

}  // namespace kestrim::x11
