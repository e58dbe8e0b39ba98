#include "platform/linux/button_events.h"

namespace kestrim::linux_common {

std::optional<ButtonEvent> buttonEventOf(MouseEventType type, const ButtonCodes& codes) {
    switch (type) {
    case MouseEventType::LeftMouseDown: return ButtonEvent{codes.left, true};
    case MouseEventType::LeftMouseUp: return ButtonEvent{codes.left, false};
    case MouseEventType::OtherMouseDown: return ButtonEvent{codes.middle, true};
    case MouseEventType::OtherMouseUp: return ButtonEvent{codes.middle, false};
    case MouseEventType::RightMouseDown: return ButtonEvent{codes.right, true};
    case MouseEventType::RightMouseUp: return ButtonEvent{codes.right, false};
    default: return std::nullopt;
    }
}

}  // namespace kestrim::linux_common
