#pragma once

#include <memory>
#include <optional>
#include <set>

#include "core/clock.h"
#include "platform/desktop.h"
#include "platform/linux/scroll_clicks.h"
#include "platform/wayland/input_pacer.h"
#include "platform/wayland/virtual_keyboard.h"
#include "platform/wayland/wayland_connection.h"

struct zwlr_virtual_pointer_v1;

namespace kestrim::wayland {

// A wlroots desktop: the main output as the main display, a virtual pointer
// bound to it and a virtual keyboard with the agent's own keymap. Moves go
// out at the nearest logical pixel within the output; pixel scrolling goes
// out as pixels plus whole wheel steps.
//
// Wayland tells no client where the pointer is: the position the agent
// reports is the last one it moved the pointer to, the middle of the main
// display until the first move. A person moving the real mouse is not seen.
//
// Threads: any thread; every call on the connection is made under its lock,
// the only lock of this desktop. The pacer releases it while input waits for
// applications to catch up, so a way out never waits for a long text.
class WaylandDesktop final : public Desktop {
public:
    explicit WaylandDesktop(Clock& clock);
    ~WaylandDesktop() override;

    Rect mainDisplayBounds() override;
    uint32_t mainDisplayId() override;
    std::optional<Point> pointerLocation() override;
    std::unique_ptr<InputEvent> createMouseEvent(MouseEventType type, Point position, MouseButton button) override;
    std::unique_ptr<InputEvent> createKeyboardEvent(KeyCode keyCode, bool keyDown) override;
    std::unique_ptr<InputEvent> createScrollEvent(int32_t wheel1, int32_t wheel2, int32_t wheel3) override;
    void post(const InputEvent& event) override;
    // Releases the keys and buttons still down and waits until the
    // compositor has taken that in.
    void finishInput() override;
    bool screenCaptureAllowed() override;
    bool accessibilityTrusted() override;

private:
    struct Logical {
        int32_t width = 0, height = 0;
    };
    // The main output's logical size; zero when there is none. Lock held.
    Logical mainSize();
    // Whether events can be made: virtual devices on a live connection.
    bool canPost();
    uint32_t millis() const;
    // Lock held, for all below.
    void postMouse(const InputEvent& event);
    void moveTo(Point to, Logical size);
    void postScroll(const InputEvent& event);
    void scrollAxis(uint32_t axis, int32_t pixels, linux_common::ScrollAxis& steps);

    Clock& clock_;
    Connection connection_;
    InputPacer pacer_{connection_, clock_};  // guarded by the connection's lock
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    std::unique_ptr<VirtualKeyboard> keys_;
    bool inputUsable_ = false;  // set once, before any other thread calls in
    bool finished_ = false;                              // guarded by the connection's lock
    std::optional<Point> position_;                      // the last move's; guarded by the connection's lock
    std::set<uint32_t> buttonsDown_;                     // evdev codes; guarded by the connection's lock
    linux_common::ScrollAxis verticalScroll_, horizontalScroll_;  // guarded by the connection's lock
};

}  // namespace kestrim::wayland
