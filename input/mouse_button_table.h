#pragma once

#include "platform/input_event.h"

namespace kestrim {

struct MouseButtonEvents {
    MouseButton button;
    MouseEventType press;
    MouseEventType release;
};

// The press and release types of a button; any button other than right and
// center counts as left.
constexpr MouseButtonEvents mouseButtonEvents(MouseButton button) {
    switch (button) {
    case kRightButton:
        return {kRightButton, MouseEventType::RightMouseDown, MouseEventType::RightMouseUp};
    case kCenterButton:
        return {kCenterButton, MouseEventType::OtherMouseDown, MouseEventType::OtherMouseUp};
    default:
        return {kLeftButton, MouseEventType::LeftMouseDown, MouseEventType::LeftMouseUp};
    }
}

}  // namespace kestrim
