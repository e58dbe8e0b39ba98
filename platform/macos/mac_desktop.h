#pragma once

#include <mutex>

#include "platform/desktop.h"

namespace kestrim::macos {

// The macOS desktop through CoreGraphics: display geometry, the pointer,
// events created with no source and posted at the HID event tap, and the two
// permission checks (neither prompts).
//
// The system keeps no key or button down for the agent, so finishing input
// only stops posting: a command still running on another thread when a way
// out releases the held input cannot press anything after that release.
//
// Threads: any thread; CoreGraphics event calls are thread-safe.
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
    void finishInput() override;
    bool screenCaptureAllowed() override;
    bool accessibilityTrusted() override;
    // CGPreflightScreenCaptureAccess can refuse a child process whose
    // responsible application holds the permission.
    bool screenCaptureRefusalIsFinal() override { return false; }

private:
    std::mutex postLock_;  // a leaf lock, held across a post so that none follows finishInput
    bool finished_ = false;
};

}  // namespace kestrim::macos
