#include "input/input_gate.h"

namespace kestrim {
namespace {

bool isRelease(const InputEvent& event) {
    switch (event.kind) {
    case InputEventKind::Keyboard: return !event.keyDown;
    case InputEventKind::Mouse:
        return event.mouseType == MouseEventType::LeftMouseUp || event.mouseType == MouseEventType::RightMouseUp ||
               event.mouseType == MouseEventType::OtherMouseUp;
    case InputEventKind::Scroll: return false;
    }
    return false;
}

}  // namespace

InputGate::InputGate(Desktop& desktop) : desktop_(desktop) {}

void InputGate::close() {
    std::unique_lock lock(lock_);
    closed_ = true;
    postEnded_.wait(lock, [this] { return posting_ == 0; });
}

void InputGate::post(const InputEvent& event) {
    {
        std::lock_guard guard(lock_);
        if (closed_ && !isRelease(event)) return;
        ++posting_;
    }
    desktop_.post(event);
    std::lock_guard guard(lock_);
    --posting_;
    postEnded_.notify_all();
}

Rect InputGate::mainDisplayBounds() { return desktop_.mainDisplayBounds(); }
uint32_t InputGate::mainDisplayId() { return desktop_.mainDisplayId(); }
std::optional<Point> InputGate::pointerLocation() { return desktop_.pointerLocation(); }

std::unique_ptr<InputEvent> InputGate::createMouseEvent(MouseEventType type, Point position, MouseButton button) {
    return desktop_.createMouseEvent(type, position, button);
}

std::unique_ptr<InputEvent> InputGate::createKeyboardEvent(KeyCode keyCode, bool keyDown) {
    return desktop_.createKeyboardEvent(keyCode, keyDown);
}

std::unique_ptr<InputEvent> InputGate::createScrollEvent(int32_t wheel1, int32_t wheel2, int32_t wheel3) {
    return desktop_.createScrollEvent(wheel1, wheel2, wheel3);
}

bool InputGate::screenCaptureAllowed() { return desktop_.screenCaptureAllowed(); }
bool InputGate::accessibilityTrusted() { return desktop_.accessibilityTrusted(); }

}  // namespace kestrim
