#pragma once

#include <cstdint>
#include <optional>

#include "platform/input_event.h"

namespace kestrim::linux_common {

// A press or release of a mouse button by evdev code, as the Linux backends
// that speak evdev send them.
struct ButtonEvent {
    uint32_t button;
    bool press;
};

// The button event of a mouse event; nothing for moves and drags, which are
// motion alone (a button held down makes motion a drag).
std::optional<ButtonEvent> buttonEventOf(MouseEventType type);

// A logical coordinate within an extent of `extent` pixels, at the nearest
// pixel; 0 for one that is not finite.
uint32_t withinExtent(double v, int32_t extent);

}  // namespace kestrim::linux_common
