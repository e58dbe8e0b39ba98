#pragma once

#include <memory>

#include "core/clock.h"
#include "platform/desktop.h"
#include "platform/linux/scroll_clicks.h"
#include "platform/x11/key_injector.h"
#include "platform/x11/keymap_restorer.h"
#include "platform/x11/pointer_tracker.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_monitors.h"

namespace kestrim::x11 {

// The X11 desktop: the RandR primary monitor as the main display, the X
// pointer, XTest for synthetic input. Moves go out at the nearest pixel;
// buttons are 1 (left), 2 (center) and 3 (right); pixel scrolling becomes
// wheel clicks; keys and text go through the keyboard map, which binds spare
// keycodes on demand and gives them back when typing goes quiet.
//
// Threads: any thread; every call on the connection is made under its lock,
// the only lock of this desktop (the keymap restorer's thread takes it too).
// A post may release it while it waits for a spare keycode to come free.
class X11Desktop final : public Desktop {
public:
    // `clock` times the keymap's grace and idle delays and how long the
    // pointer's position is trusted without asking.
    explicit X11Desktop(Clock& clock);

    Rect mainDisplayBounds() override;
    uint32_t mainDisplayId() override;
    std::optional<Point> pointerLocation() override;
    std::unique_ptr<InputEvent> createMouseEvent(MouseEventType type, Point position,
                                                 MouseButton button) override;
    std::unique_ptr<InputEvent> createKeyboardEvent(KeyCode keyCode, bool keyDown) override;
    std::unique_ptr<InputEvent> createScrollEvent(int32_t wheel1, int32_t wheel2,
                                                  int32_t wheel3) override;
    // Posts go out with the next flushPosted (or a call that waits for the server).
    void post(const InputEvent& event) override;
    void flushPosted() override;
    // Releases the keys still down and gives the spare keycodes back, after
    // their grace.
    void finishInput() override;
    bool screenCaptureAllowed() override;
    bool accessibilityTrusted() override;

private:
    // How readEvents looks for events: among those that came with replies
    // already read, or also on the socket (a system call).
    enum class Events { AlreadyRead, AfterReading };
    // The primary monitor, else the first, else the whole screen; kept until
    // RandR reports a change. Lock held.
    Monitor mainMonitor(Events events);
    // Takes in the events the connection received: RandR changes, keymap
    // changes. Lock held.
    void readEvents(Events events);
    // Whether events can be made: a live display with XTest.
    bool canPost();
    // Lock held.
    void postMouse(const InputEvent& event);
    // The pointer in root-window pixels: as the tracker knows it, else asked
    // for. Lock held.
    std::optional<RootPoint> rootPointer();
    // Posts a move, and the query that tells whether it landed unless one is
    // in flight. Lock held.
    void movePointer(RootPoint to);
    // Reads the answer to the query in flight, if it has been sent and has
    // come. Lock held.
    void takePointerCheck();
    void postScroll(const InputEvent& event);
    void clickWheel(int32_t clicks, unsigned positiveButton, unsigned negativeButton);

    // The connection, unless it is lost.
    xcb_connection_t* live() const;
    void fakeButton(unsigned button, bool press);

    Clock& clock_;
    Connection connection_;
    bool hasXTest_ = false;
    bool finished_ = false;  // guarded by the connection's lock
    int randrEventBase_ = -1;
    std::optional<Monitor> mainMonitor_;  // guarded by the connection's lock
    double mainMonitorAskedAt_ = 0;       // guarded by the connection's lock
    PointerTracker pointer_;              // guarded by the connection's lock
    bool pointerCheckFlushed_ = false;    // the query in flight has left; guarded likewise
    std::unique_ptr<KeyInjector> keys_;           // guarded by the connection's lock
    std::unique_ptr<KeymapRestorer> restorer_;    // started last, stopped first
    linux_common::ScrollAxis verticalScroll_, horizontalScroll_;  // guarded by the connection's lock
};

}  // namespace kestrim::x11
