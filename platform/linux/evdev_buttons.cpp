#include "platform/linux/evdev_buttons.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cmath>

namespace kestrim::linux_common {

std::optional<ButtonEvent> buttonEventOf(MouseEventType type) {
    switch (type) {
    case MouseEventType::LeftMouseDown: return ButtonEvent{BTN_LEFT, true};
    case MouseEventType::LeftMouseUp: return ButtonEvent{BTN_LEFT, false};
    case MouseEventType::OtherMouseDown: return ButtonEvent{BTN_MIDDLE, true};
    case MouseEventType::OtherMouseUp: return ButtonEvent{BTN_MIDDLE, false};
    case MouseEventType::RightMouseDown: return ButtonEvent{BTN_RIGHT, true};
    case MouseEventType::RightMouseUp: return ButtonEvent{BTN_RIGHT, false};
    default: return std::nullopt;
    }
}

uint32_t withinExtent(double v, int32_t extent) {
    if (!std::isfinite(v)) return 0;
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, static_cast<double>(extent - 1))));
}

}  // namespace kestrim::linux_common
