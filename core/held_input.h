#pragma once

#include <optional>
#include <set>
#include <vector>

#include "platform/input_event.h"

namespace kestrim {

// The mouse buttons and modifier keys that commands have pressed and not yet
// released. Not thread-safe by itself: DaemonState guards it with its lock.
class HeldInput {
public:
    struct Taken {
        std::vector<MouseButton> buttons;
        std::vector<KeyCode> modifiers;
    };

    void addButton(MouseButton button) { buttons_.insert(button); }
    void removeButton(MouseButton button) { buttons_.erase(button); }
    // Left wins over right, right over center.
    std::optional<MouseButton> firstButton() const;

    void addModifier(KeyCode code) { modifiers_.insert(code); }
    void removeModifier(KeyCode code) { modifiers_.erase(code); }

    Taken copy() const;
    // Copies both sets and leaves them empty.
    Taken take();

    bool empty() const { return buttons_.empty() && modifiers_.empty(); }

private:
    std::set<MouseButton> buttons_;
    std::set<KeyCode> modifiers_;
};

}  // namespace kestrim
