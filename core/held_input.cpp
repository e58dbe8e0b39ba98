#include "core/held_input.h"

namespace kestrim {

std::optional<MouseButton> HeldInput::firstButton() const {
    for (MouseButton b : {kLeftButton, kRightButton, kCenterButton})
        if (buttons_.contains(b)) return b;
    return std::nullopt;
}

HeldInput::Taken HeldInput::take() {
    Taken taken{{buttons_.begin(), buttons_.end()}, {modifiers_.begin(), modifiers_.end()}};
    buttons_.clear();
    modifiers_.clear();
    return taken;
}

}  // namespace kestrim
