#include "platform/x11/x11_desktop.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/x11/x11_monitors.h"

namespace kestrim::x11 {
namespace {

// How long a position the agent did not ask for stays trusted after its last
// move: far longer than between two commands of a burst, far shorter than
// between a command and a hand on the mouse.
constexpr double kPointerTrustSeconds = 0.001;

// X coordinates are 16-bit; the core's doubles go out at the nearest pixel.
int rootCoordinate(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

struct ButtonEvent {
    unsigned button;
    bool press;
};

// Moves and drags are motion alone: a button XTest holds makes motion a drag.
std::optional<ButtonEvent> buttonEventOf(MouseEventType type) {
    switch (type) {
    case MouseEventType::LeftMouseDown: return ButtonEvent{Button1, true};
    case MouseEventType::LeftMouseUp: return ButtonEvent{Button1, false};
    case MouseEventType::OtherMouseDown: return ButtonEvent{Button2, true};
    case MouseEventType::OtherMouseUp: return ButtonEvent{Button2, false};
    case MouseEventType::RightMouseDown: return ButtonEvent{Button3, true};
    case MouseEventType::RightMouseUp: return ButtonEvent{Button3, false};
    default: return std::nullopt;
    }
}

}  // namespace

X11Desktop::X11Desktop(Clock& clock) : clock_(clock), pointer_(kPointerTrustSeconds) {
    Display* d = connection_.display();
    if (!d) return;
    int randrError = 0;
    if (XRRQueryExtension(d, &randrEventBase_, &randrError))
        XRRSelectInput(d, connection_.root(),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    int event = 0, error = 0, major = 0, minor = 0;
    hasXTest_ = XTestQueryExtension(d, &event, &error, &major, &minor);
    if (!hasXTest_) return;
    // Synthetic input must get through while another client grabs the server.
    XTestGrabControl(d, True);
    // Moves go out through XCB: its extension lookup is a round trip, made now.
    xcb_get_extension_data(XGetXCBConnection(d), &xcb_test_id);
    keys_ = std::make_unique<KeyInjector>(connection_, clock);
    restorer_ = std::make_unique<KeymapRestorer>(connection_, keys_->map(), clock,
                                                 [this] { readEvents(QueuedAfterReading); });
}

// `mode` is XEventsQueued's: QueuedAlready takes only what earlier replies
// brought in (every pointer query is one), QueuedAfterReading also reads
// the socket, a system call the pointer path can do without.
void X11Desktop::readEvents(int mode) {
    Display* d = connection_.display();
    while (XEventsQueued(d, mode) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (randrEventBase_ >= 0 && (event.type == randrEventBase_ + RRScreenChangeNotify ||
                                     event.type == randrEventBase_ + RRNotify)) {
            XRRUpdateConfiguration(&event);
            mainMonitor_.reset();
            pointer_.forget();
        } else if (keys_) {
            keys_->map().noticeEvent(event);
        }
    }
    if (keys_) keys_->map().reloadIfChanged();
}

// RandR tells of output and screen changes, but not of a monitor a client
// sets (xrandr --setmonitor): the answer is asked for again once it is old.
X11Desktop::Monitor X11Desktop::mainMonitor(int eventsMode) {
    readEvents(eventsMode);
    const double now = clock_.now();
    if (!mainMonitor_ || now - mainMonitorAskedAt_ > kMonitorRecheckSeconds || now < mainMonitorAskedAt_) {
        mainMonitor_ = queryMainMonitor();
        mainMonitorAskedAt_ = now;
    }
    return *mainMonitor_;
}

X11Desktop::Monitor X11Desktop::queryMainMonitor() {
    Display* d = connection_.display();
    const int screen = DefaultScreen(d);
    Monitor whole{0, Rect{0, 0, static_cast<double>(DisplayWidth(d, screen)),
                          static_cast<double>(DisplayHeight(d, screen))}};
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, connection_.root(), True, &count);
    if (!monitors) return whole;
    int chosen = count > 0 ? 0 : -1;
    for (int i = 0; i < count; ++i) {
        if (monitors[i].primary) {
            chosen = i;
            break;
        }
    }
    Monitor main = whole;
    if (chosen >= 0) {
        const XRRMonitorInfo& m = monitors[chosen];
        main = Monitor{static_cast<uint32_t>(m.name),
                       Rect{static_cast<double>(m.x), static_cast<double>(m.y),
                            static_cast<double>(m.width), static_cast<double>(m.height)}};
    }
    XRRFreeMonitors(monitors);
    return main;
}

// Once the connection is lost, Xlib blocks every thread but the one that met
// the loss, so each entry point looks first, under the connection's lock.
Display* X11Desktop::liveDisplay() const { return connection_.lost() ? nullptr : connection_.display(); }

// Global coordinates put the main display's top-left corner at the origin.
// Every pointer move asks for the bounds, so they take only the events
// already in: reading the socket would hand it from XCB to Xlib, which sends
// whatever XCB holds, and a burst of moves would go out one write each. The
// main display's id, which the capture checks on every tick, reads it.
Rect X11Desktop::mainDisplayBounds() {
    std::lock_guard guard(connection_.lock());
    if (!liveDisplay()) return Rect{};
    const Rect r = mainMonitor(QueuedAlready).rootBounds;
    return Rect{0, 0, r.width, r.height};
}

uint32_t X11Desktop::mainDisplayId() {
    std::lock_guard guard(connection_.lock());
    if (!liveDisplay()) return 0;
    return mainMonitor(QueuedAfterReading).id;
}

std::optional<Point> X11Desktop::pointerLocation() {
    std::lock_guard guard(connection_.lock());
    if (!liveDisplay()) return std::nullopt;
    const auto at = rootPointer();
    if (!at) return std::nullopt;
    const Rect origin = mainMonitor(QueuedAlready).rootBounds;
    return Point{at->x - origin.x, at->y - origin.y};
}

std::optional<RootPoint> X11Desktop::rootPointer() {
    takePointerCheck();
    const double now = clock_.now();
    if (auto known = pointer_.known(now)) return known;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(connection_.display(), connection_.root(), &root, &child, &rootX, &rootY, &winX, &winY,
                       &mask))
        return std::nullopt;
    pointer_.observed(RootPoint{rootX, rootY}, now);
    return RootPoint{rootX, rootY};
}

// Through XCB, the one way to ask without waiting for the answer; the move
// goes the same way so that both leave in one write.
void X11Desktop::movePointer(RootPoint to) {
    xcb_connection_t* xcb = XGetXCBConnection(connection_.display());
    xcb_test_fake_input(xcb, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, connection_.root(),
                        static_cast<int16_t>(to.x), static_cast<int16_t>(to.y), 0);
    pointer_.moved(to, clock_.now());
    if (pointer_.wantsCheck()) {
        pointer_.checkSent(xcb_query_pointer(xcb, connection_.root()).sequence);
        pointerCheckFlushed_ = false;
    }
}

void X11Desktop::takePointerCheck() {
    // Asking for an answer to a query still in the buffer would cost a read
    // of the socket on every move of a burst.
    const auto request = pointer_.checkInFlight();
    if (!request || !pointerCheckFlushed_) return;
    xcb_query_pointer_reply_t* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(XGetXCBConnection(connection_.display()), static_cast<unsigned int>(*request),
                            reinterpret_cast<void**>(&reply), &error))
        return;
    pointer_.checked(reply ? std::optional(RootPoint{reply->root_x, reply->root_y}) : std::nullopt);
    free(reply);
    free(error);
}

bool X11Desktop::canPost() { return liveDisplay() && hasXTest_; }

std::unique_ptr<InputEvent> X11Desktop::createMouseEvent(MouseEventType type, Point position,
                                                         MouseButton button) {
    return canPost() ? mouseEvent(type, position, button) : nullptr;
}

std::unique_ptr<InputEvent> X11Desktop::createKeyboardEvent(KeyCode keyCode, bool keyDown) {
    {
        // The keymap restorer's thread may be reloading the keyboard description.
        std::lock_guard guard(connection_.lock());
        if (!keys_ || !keys_->usable()) return nullptr;
    }
    return canPost() ? keyboardEvent(keyCode, keyDown) : nullptr;
}

std::unique_ptr<InputEvent> X11Desktop::createScrollEvent(int32_t wheel1, int32_t wheel2, int32_t wheel3) {
    return canPost() ? scrollEvent(wheel1, wheel2, wheel3) : nullptr;
}

void X11Desktop::post(const InputEvent& event) {
    std::unique_lock lock(connection_.lock());
    Display* d = liveDisplay();
    if (!d || !hasXTest_ || finished_) return;
    switch (event.kind) {
    case InputEventKind::Mouse:
        postMouse(event);
        break;
    case InputEventKind::Scroll:
        postScroll(event);
        break;
    case InputEventKind::Keyboard:
        readEvents(QueuedAfterReading);
        // A text event's key-down types the text; its key-up has nothing left to do.
        if (event.unicodeText.empty())
            keys_->postKey(event.keyCode, event.keyDown, lock);
        else if (event.keyDown)
            keys_->typeText(event.unicodeText, lock);
        if (keys_->map().hasBindings()) restorer_->keysPressed();
        break;
    }
}

// Xlib's requests (buttons, keys) and XCB's (moves), in the order they were made.
void X11Desktop::flushPosted() {
    std::lock_guard guard(connection_.lock());
    Display* d = liveDisplay();
    if (!d) return;
    XFlush(d);
    pointerCheckFlushed_ = pointer_.checkInFlight().has_value();
}

void X11Desktop::finishInput() {
    std::unique_lock lock(connection_.lock());
    if (finished_ || !keys_ || !liveDisplay()) return;
    finished_ = true;
    keys_->finish(lock);
}

// A button event acts where it says: the pointer goes there first, unless it
// is there already (XTest would report a motion that did not happen).
void X11Desktop::postMouse(const InputEvent& event) {
    Display* d = connection_.display();
    const Rect origin = mainMonitor(QueuedAlready).rootBounds;
    const int x = rootCoordinate(event.position.x + origin.x);
    const int y = rootCoordinate(event.position.y + origin.y);
    const RootPoint to{x, y};
    const auto button = buttonEventOf(event.mouseType);
    if (!button || rootPointer() != to) movePointer(to);
    if (button) XTestFakeButtonEvent(d, button->button, button->press, CurrentTime);
}

// Positive amounts scroll up and left, as on the desktop the protocol comes from.
void X11Desktop::postScroll(const InputEvent& event) {
    clickWheel(verticalScroll_.clicksFor(event.wheel1), Button4, Button5);
    clickWheel(horizontalScroll_.clicksFor(event.wheel2), 6, 7);
}

void X11Desktop::clickWheel(int32_t clicks, unsigned positiveButton, unsigned negativeButton) {
    Display* d = connection_.display();
    const unsigned button = clicks > 0 ? positiveButton : negativeButton;
    for (int32_t i = 0; i < std::abs(clicks); ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
}

bool X11Desktop::screenCaptureAllowed() {
    std::lock_guard guard(connection_.lock());
    Display* d = liveDisplay();
    if (!d) return false;
    XImage* image = XGetImage(d, connection_.root(), 0, 0, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    XDestroyImage(image);
    return true;
}

bool X11Desktop::accessibilityTrusted() { return hasXTest_; }

}  // namespace kestrim::x11
