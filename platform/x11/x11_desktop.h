#pragma once

#include "platform/desktop.h"
#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {

// The X11 desktop: the RandR primary monitor as the main display, the X
// pointer, XTest for synthetic input.
//
// Threads: any thread; every Xlib call is made under the connection's lock.
class X11Desktop final : public Desktop {
public:
    X11Desktop();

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

private:
    struct Monitor {
        uint32_t id = 0;
        Rect rootBounds;  // in root-window pixels
    };
    // The primary monitor, else the first, else the whole screen. Lock held.
    Monitor mainMonitor();
    std::unique_ptr<InputEvent> newEvent(InputEventKind kind);

    Connection connection_;
    bool hasXTest_ = false;
};

}  // namespace kestrim::x11
