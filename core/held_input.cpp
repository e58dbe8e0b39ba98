#include "core/held_input.h"

namespace kestrim {

std::optional<MouseButton> HeldInput::firstButton() const {
    for (MouseButton b : {kLeftButton, kRightButton, kCenterButton})
        if (buttons_.contains(b)) return b;
    return std::nullopt;
}

HeldInput::Taken HeldInput::copy() const {
    return Taken{{buttons_.begin(), buttons_.end()}, {keys_.begin(), keys_.end()}};
}

EventFlags HeldInput::standingFlags() const {
    EventFlags flags = 0;
    for (const auto& [code, flag] : standing_) flags |= flag;
    return flags;
}

HeldInput::Taken HeldInput::take() {
    Taken taken = copy();
    buttons_.clear();
    keys_.clear();
    standing_.clear();
    return taken;
}

}  // namespace kestrim
