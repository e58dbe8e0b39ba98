#pragma once

#include <X11/X.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrim::x11 {

// One level of a spare keycode: 0 is typed plain, 1 with Shift.
struct SpareSlot {
    uint8_t keycode = 0;
    uint8_t level = 0;
    bool operator==(const SpareSlot&) const = default;
};

// The keysyms bound to the keycodes the keymap leaves empty, kept as a cache
// with the least recently used slot rebound first; of the slots never used,
// the highest keycode's plain level goes first.
//
// A client may look a keysym up only when it gets to the event, so a slot is
// rebound only once the server has processed the events that used it (a sync)
// and a grace has passed since, and never while its key is held down. The
// cache only decides; its owner talks to the server and reports back.
//
// Times are seconds from the owner's clock. Threads: none of its own; its
// owner guards it.
class SpareKeyCache {
public:
    SpareKeyCache(std::vector<uint8_t> keycodes, double grace);

    struct Decision {
        enum Kind {
            Bind,       // rebind `slot` now
            SyncFirst,  // the server must process what was sent, then ask again
            WaitUntil,  // ask again at `until`
            Exhausted,  // every slot is held down
        } kind;
        SpareSlot slot;
        double until = 0;
    };

    // The slot bound to `keysym`, if any.
    std::optional<SpareSlot> find(KeySym keysym, bool plainLevelOnly) const;
    Decision slotToBind(double now, bool plainLevelOnly) const;
    void bind(SpareSlot slot, KeySym keysym);
    // The keysyms the slot's keycode carries, plain and shifted; NoSymbol where free.
    std::pair<KeySym, KeySym> keysymsOf(uint8_t keycode) const;

    // Events using the slot were just sent.
    void used(SpareSlot slot, double now);
    // The server has processed every event sent so far.
    void synced(double now);
    void hold(SpareSlot slot);
    void letGo(SpareSlot slot);

    bool needsSync() const;
    bool anyBound() const;
    double lastUse() const { return lastUse_; }
    // Keycodes whose bindings may all be dropped now: bound, not held, past
    // their grace. Dropping them is the owner's job (see unbindKeycode).
    std::vector<uint8_t> restorableKeycodes(double now) const;
    void unbindKeycode(uint8_t keycode);

    const std::vector<uint8_t>& keycodes() const { return keycodes_; }
    // The cache for another set of spare keycodes (the keymap was changed by
    // someone else): keycodes in both keep their slots as they are.
    SpareKeyCache rebuiltFor(std::vector<uint8_t> keycodes) const;

private:
    struct Slot {
        SpareSlot id;
        KeySym keysym = NoSymbol;
        std::optional<double> lastUsed;  // never used: free at once
        bool unsynced = false;
        double syncedAt = 0;
        int holds = 0;
    };
    const Slot* slotAt(SpareSlot id) const;
    Slot* slotAt(SpareSlot id);
    bool reusableAt(const Slot& slot, double now) const;

    std::vector<uint8_t> keycodes_;
    double grace_;
    std::vector<Slot> slots_;
    double lastUse_ = 0;
};

}  // namespace kestrim::x11
