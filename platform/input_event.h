#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/input_codes.h"
#include "platform/geometry.h"

namespace kestrim {

// Mouse event types, numbered as the desktop's own event types so that the
// numbers a parent sees in documentation and the ones a test records agree.
enum class MouseEventType : uint32_t {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
};

enum class InputEventKind { Mouse, Keyboard, Scroll };

// One synthetic event, made by Desktop::create* and posted at most once with
// Desktop::post. The core fills in only the fields of its kind; a backend may
// derive from it to keep a native handle made at creation time.
struct InputEvent {
    virtual ~InputEvent() = default;

    InputEventKind kind = InputEventKind::Mouse;

    // Mouse.
    MouseEventType mouseType = MouseEventType::MouseMoved;
    Point position;
    MouseButton button = kLeftButton;
    std::optional<int64_t> clickState;  // absent: the click-state field is not set

    // Keyboard.
    KeyCode keyCode = 0;
    bool keyDown = false;
    std::optional<EventFlags> flags;  // absent: the flags are not set
    std::u16string unicodeText;       // UTF-16 units carried by a text event, at most 20

    // Scroll, in pixels; wheel 1 is vertical, wheel 2 horizontal.
    int32_t wheel1 = 0;
    int32_t wheel2 = 0;
    int32_t wheel3 = 0;
};

// Plain events of each kind, for backends that keep no native handle in them.
inline std::unique_ptr<InputEvent> mouseEvent(MouseEventType type, Point position, MouseButton button) {
    auto event = std::make_unique<InputEvent>();
    event->kind = InputEventKind::Mouse;
    event->mouseType = type;
    event->position = position;
    event->button = button;
    return event;
}

inline std::unique_ptr<InputEvent> keyboardEvent(KeyCode keyCode, bool keyDown) {
    auto event = std::make_unique<InputEvent>();
    event->kind = InputEventKind::Keyboard;
    event->keyCode = keyCode;
    event->keyDown = keyDown;
    return event;
}

inline std::unique_ptr<InputEvent> scrollEvent(int32_t wheel1, int32_t wheel2, int32_t wheel3) {
    auto event = std::make_unique<InputEvent>();
    event->kind = InputEventKind::Scroll;
    event->wheel1 = wheel1;
    event->wheel2 = wheel2;
    event->wheel3 = wheel3;
    return event;
}

}  // namespace kestrim
