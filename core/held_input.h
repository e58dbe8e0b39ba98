#pragma once

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/input_codes.h"

namespace kestrim {

// The mouse buttons and keys that commands have pressed and not yet released:
// those a command leaves down (C|left|down), and for the time of a command
// those it presses and releases itself (a click's button, a chord's keys), so
// that a way out in between finds them. Some keys stand: K|chord|down left
// them down, with their modifier flags, until K|chord|up. Not thread-safe by
// itself: DaemonState guards it with its lock.
class HeldInput {
public:
    struct Taken {
        std::vector<MouseButton> buttons;
        std::vector<KeyCode> keys;
    };

    void addButton(MouseButton button) { buttons_.insert(button); }
    void removeButton(MouseButton button) { buttons_.erase(button); }
    // Left wins over right, right over center.
    std::optional<MouseButton> firstButton() const;

    void addKey(KeyCode code) { keys_.insert(code); }
    void removeKey(KeyCode code) {
        keys_.erase(code);
        standing_.erase(code);
    }
    // A key left down, with its modifier flag (0 for a key that is no modifier).
    void standKey(KeyCode code, EventFlags flag) {
        keys_.insert(code);
        standing_[code] = flag;
    }
    bool standing(KeyCode code) const { return standing_.contains(code); }
    // The flags of the modifiers left down.
    EventFlags standingFlags() const;

    Taken copy() const;
    // Copies both sets and leaves them empty.
    Taken take();

    bool empty() const { return buttons_.empty() && keys_.empty(); }

private:
    std::set<MouseButton> buttons_;
    std::set<KeyCode> keys_;
    std::map<KeyCode, EventFlags> standing_;  // a subset of keys_
};

}  // namespace kestrim
