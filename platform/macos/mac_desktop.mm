#include "platform/macos/mac_desktop.h"

#import <ApplicationServices/ApplicationServices.h>

namespace kestrim::macos {
namespace {

// An InputEvent that owns the CGEvent made for it; the fields the core fills
// in after creation are applied to that event when it is posted.
struct MacInputEvent final : InputEvent {
    explicit MacInputEvent(CGEventRef made) : ref(made) {}
    ~MacInputEvent() override { CFRelease(ref); }
    MacInputEvent(const MacInputEvent&) = delete;
    MacInputEvent& operator=(const MacInputEvent&) = delete;

    CGEventRef ref;
};

std::unique_ptr<MacInputEvent> wrap(CGEventRef made, InputEventKind kind) {
    if (!made) return nullptr;
    auto event = std::make_unique<MacInputEvent>(made);
    event->kind = kind;
    return event;
}

bool isButtonEvent(MouseEventType type) {
    switch (type) {
        case MouseEventType::LeftMouseDown:
        case MouseEventType::LeftMouseUp:
        case MouseEventType::RightMouseDown:
        case MouseEventType::RightMouseUp:
        case MouseEventType::OtherMouseDown:
        case MouseEventType::OtherMouseUp:
            return true;
        default:
            return false;
    }
}

}  // namespace

Rect MacDesktop::mainDisplayBounds() {
    const CGRect r = CGDisplayBounds(CGMainDisplayID());
    return Rect{r.origin.x, r.origin.y, CGRectGetWidth(r), CGRectGetHeight(r)};
}

uint32_t MacDesktop::mainDisplayId() { return CGMainDisplayID(); }

std::optional<Point> MacDesktop::pointerLocation() {
    CGEventRef probe = CGEventCreate(NULL);
    if (!probe) return std::nullopt;
    const CGPoint p = CGEventGetLocation(probe);
    CFRelease(probe);
    return Point{p.x, p.y};
}

std::unique_ptr<InputEvent> MacDesktop::createMouseEvent(MouseEventType type, Point position,
                                                         MouseButton button) {
    auto event = wrap(CGEventCreateMouseEvent(NULL, static_cast<CGEventType>(type),
                                              CGPointMake(position.x, position.y),
                                              static_cast<CGMouseButton>(button)),
                      InputEventKind::Mouse);
    if (!event) return nullptr;
    // A real mouse marks each press and release with its click count;
    // applications that act on the release (menus, among others) ignore a
    // release marked 0, the field's value when left unset. The core sets the
    // field itself only for a double click, whose count post() applies.
    if (isButtonEvent(type)) CGEventSetIntegerValueField(event->ref, kCGMouseEventClickState, 1);
    event->mouseType = type;
    event->position = position;
    event->button = button;
    return event;
}

std::unique_ptr<InputEvent> MacDesktop::createKeyboardEvent(KeyCode keyCode, bool keyDown) {
    auto event = wrap(CGEventCreateKeyboardEvent(NULL, static_cast<CGKeyCode>(keyCode), keyDown),
                      InputEventKind::Keyboard);
    if (event) {
        event->keyCode = keyCode;
        event->keyDown = keyDown;
    }
    return event;
}

std::unique_ptr<InputEvent> MacDesktop::createScrollEvent(int32_t wheel1, int32_t wheel2, int32_t wheel3) {
    auto event = wrap(CGEventCreateScrollWheelEvent2(NULL, kCGScrollEventUnitPixel, 2, wheel1, wheel2, wheel3),
                      InputEventKind::Scroll);
    if (event) {
        event->wheel1 = wheel1;
        event->wheel2 = wheel2;
        event->wheel3 = wheel3;
    }
    return event;
}

void MacDesktop::post(const InputEvent& event) {
    CGEventRef ref = static_cast<const MacInputEvent&>(event).ref;
    if (event.flags) CGEventSetFlags(ref, static_cast<CGEventFlags>(*event.flags));
    if (event.clickState) CGEventSetIntegerValueField(ref, kCGMouseEventClickState, *event.clickState);
    if (!event.unicodeText.empty()) {
        CGEventKeyboardSetUnicodeString(ref, event.unicodeText.size(),
                                        reinterpret_cast<const UniChar*>(event.unicodeText.data()));
    }
    std::lock_guard guard(postLock_);
    if (!finished_) CGEventPost(kCGHIDEventTap, ref);
}

void MacDesktop::finishInput() {
    std::lock_guard guard(postLock_);
    finished_ = true;
}

bool MacDesktop::screenCaptureAllowed() { return CGPreflightScreenCaptureAccess(); }

bool MacDesktop::accessibilityTrusted() { return AXIsProcessTrusted(); }

}  // namespace kestrim::macos
