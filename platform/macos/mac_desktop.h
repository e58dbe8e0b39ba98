#pragma once

#include "platform/desktop.h"

namespace kestrim::macos {

// The macOS desktop through CoreGraphics: display geometry, the pointer,
// events created with no source and posted at the HID event tap, and the two
// permission checks (neither prompts).
//
// Threads: any thread; CoreGraphics event calls are thread-safe and the
// desktop keeps no state of its own.
class MacDesktop final : public Desktop {
public:
    Rect mainDisplayBounds() override;
    uint32_t mainDisplayId() override;
    std::optional<Point> pointerLocation() override;
    std::unique_ptr<InputEvent> createMouseEvent(MouseEventType type, Point position,
                                                 MouseButton button) override;
    std::unique_ptr<InputEvent> createKeyboardEvent(KeyCode keyCode, bool keyDown) override;
    std::unique_ptr<InputEvent> createScrollEvent(int32_t wheel1, int32_t wheel2,
                                                  int32_t wheel3) override;
    void post(const InputEvent& event) override;
    bool screenCaptureAllowed() override;
    bool accessibilityTrusted() override;
};

}  // namespace kestrim::macos
