#include "platform/x11/x11_desktop.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/linux/button_events.h"

namespace kestrim::x11 {
namespace {

// How long a position the agent did not ask for stays trusted after its last
// move: far longer than between two commands of a burst, far shorter than
// between a command and a hand on the mouse.
constexpr double kPointerTrustSeconds = 0.001;

// X's buttons: 1 left, 2 middle, 3 right, 4 to 7 the wheels. Moves and drags
// are motion alone: a button XTest holds makes motion a drag.
constexpr linux_common::ButtonCodes kButtons{1, 2, 3};
constexpr unsigned kWheelUp = 4, kWheelDown = 5, kWheelLeft = 6, kWheelRight = 7;

// X coordinates are 16-bit; the core's doubles go out at the nearest pixel.
int rootCoordinate(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

}  // namespace

X11Desktop::X11Desktop(Clock& clock) : clock_(clock), pointer_(kPointerTrustSeconds) {
    xcb_connection_t* const c = connection_.xcb();
    if (!c) return;
    if (startRandr(connection_)) {
        randrEventBase_ = connection_.firstEvent(xcb_randr_id);
        xcb_randr_select_input(c, connection_.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    hasXTest_ = connection_.offers(xcb_test_id) &&
                Owned<xcb_test_get_version_reply_t>(
                    xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr)) != nullptr;
    if (!hasXTest_) return;
    // Synthetic input must get through while another client grabs the server.
    xcb_test_grab_control(c, 1);
    keys_ = std::make_unique<KeyInjector>(connection_, clock);
    restorer_ = std::make_unique<KeymapRestorer>(connection_, keys_->map(), clock,
                                                 [this] { readEvents(Events::AfterReading); });
}

// AlreadyRead takes only what earlier replies brought in (every pointer
// query is one); AfterReading also reads the socket, a system call the
// pointer path can do without.
void X11Desktop::readEvents(Events events) {
    xcb_connection_t* const c = connection_.xcb();
    const auto next = [&](bool first) {
        return Owned<xcb_generic_event_t>(first && events == Events::AfterReading ? xcb_poll_for_event(c)
                                                                                  : xcb_poll_for_queued_event(c));
    };
    for (auto event = next(true); event; event = next(false)) {
        const int type = event->response_type & 0x7F;
        if (randrEventBase_ >= 0 &&
            (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEventBase_ + XCB_RANDR_NOTIFY)) {
            mainMonitor_.reset();
            pointer_.forget();
        } else if (keys_) {
            keys_->map().noticeEvent(*event);
        }
    }
    if (keys_) keys_->map().reloadIfChanged();
}

// RandR tells of output and screen changes, but not of a monitor a client
// sets (xrandr --setmonitor): the answer is asked for again once it is old.
Monitor X11Desktop::mainMonitor(Events events) {
    readEvents(events);
    const double now = clock_.now();
    if (!mainMonitor_ || now - mainMonitorAskedAt_ > kMonitorRecheckSeconds || now < mainMonitorAskedAt_) {
        mainMonitor_ = mainMonitorOf(listMonitors(connection_));
        mainMonitorAskedAt_ = now;
    }
    return *mainMonitor_;
}

// Once the connection is lost, every call on it returns at once; the entry
// points still look first, so that nothing is asked of a server that is gone.
xcb_connection_t* X11Desktop::live() const { return connection_.lost() ? nullptr : connection_.xcb(); }

// Global coordinates put the main display's top-left corner at the origin.
// Every pointer move asks for the bounds, so they take only the events
// already in: reading the socket costs a system call a move. The main
// display's id, which the capture checks on every tick, reads it.
Rect X11Desktop::mainDisplayBounds() {
    std::lock_guard guard(connection_.lock());
    if (!live()) return Rect{};
    const Monitor m = mainMonitor(Events::AlreadyRead);
    return Rect{0, 0, static_cast<double>(m.width), static_cast<double>(m.height)};
}

uint32_t X11Desktop::mainDisplayId() {
    std::lock_guard guard(connection_.lock());
    if (!live()) return 0;
    return mainMonitor(Events::AfterReading).id;
}

std::optional<Point> X11Desktop::pointerLocation() {
    std::lock_guard guard(connection_.lock());
    if (!live()) return std::nullopt;
    const auto at = rootPointer();
    if (!at) return std::nullopt;
    const Monitor origin = mainMonitor(Events::AlreadyRead);
    return Point{static_cast<double>(at->x - origin.x), static_cast<double>(at->y - origin.y)};
}

std::optional<RootPoint> X11Desktop::rootPointer() {
    takePointerCheck();
    const double now = clock_.now();
    if (auto known = pointer_.known(now)) return known;
    xcb_connection_t* const c = connection_.xcb();
    const Owned<xcb_query_pointer_reply_t> reply{
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr)};
    if (!reply) return std::nullopt;
    const RootPoint at{reply->root_x, reply->root_y};
    pointer_.observed(at, now);
    return at;
}

// The query goes without waiting for its answer, in the same write as the move.
void X11Desktop::movePointer(RootPoint to) {
    xcb_connection_t* const c = connection_.xcb();
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, connection_.root(), static_cast<int16_t>(to.x),
                        static_cast<int16_t>(to.y), 0);
    pointer_.moved(to, clock_.now());
    if (pointer_.wantsCheck()) {
        pointer_.checkSent(xcb_query_pointer(c, connection_.root()).sequence);
        pointerCheckFlushed_ = false;
    }
}

void X11Desktop::takePointerCheck() {
    // Asking for an answer to a query still in the buffer would cost a read
    // of the socket on every move of a burst.
    const auto request = pointer_.checkInFlight();
    if (!request || !pointerCheckFlushed_) return;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(connection_.xcb(), static_cast<unsigned int>(*request), &reply, &error)) return;
    const Owned<xcb_query_pointer_reply_t> answer{static_cast<xcb_query_pointer_reply_t*>(reply)};
    pointer_.checked(answer ? std::optional(RootPoint{answer->root_x, answer->root_y}) : std::nullopt);
    std::free(error);
}

bool X11Desktop::canPost() { return live() && hasXTest_; }

std::unique_ptr<InputEvent> X11Desktop::createMouseEvent(MouseEventType type, Point position,
                                                         MouseButton button) {
    return canPost() ? mouseEvent(type, position, button) : nullptr;
}

std::unique_ptr<InputEvent> X11Desktop::createKeyboardEvent(KeyCode keyCode, bool keyDown) {
    {
        // The keymap restorer's thread may be reloading the keyboard map.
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
    if (!live() || !hasXTest_ || finished_) return;
    switch (event.kind) {
    case InputEventKind::Mouse:
        postMouse(event);
        break;
    case InputEventKind::Scroll:
        postScroll(event);
        break;
    case InputEventKind::Keyboard:
        readEvents(Events::AfterReading);
        // A text event's key-down types the text; its key-up has nothing left to do.
        if (event.unicodeText.empty())
            keys_->postKey(event.keyCode, event.keyDown, lock);
        else if (event.keyDown)
            keys_->typeText(event.unicodeText, lock);
        if (keys_->map().hasBindings()) restorer_->keysPressed();
        break;
    }
}

void X11Desktop::flushPosted() {
    std::lock_guard guard(connection_.lock());
    xcb_connection_t* const c = live();
    if (!c) return;
    xcb_flush(c);
    pointerCheckFlushed_ = pointer_.checkInFlight().has_value();
}

void X11Desktop::finishInput() {
    std::unique_lock lock(connection_.lock());
    if (finished_ || !keys_ || !live()) return;
    finished_ = true;
    keys_->finish(lock);
}

void X11Desktop::fakeButton(unsigned button, bool press) {
    xcb_test_fake_input(connection_.xcb(), press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(button),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// A button event acts where it says: the pointer goes there first, unless it
// is there already (XTest would report a motion that did not happen).
void X11Desktop::postMouse(const InputEvent& event) {
    const Monitor origin = mainMonitor(Events::AlreadyRead);
    const RootPoint to{rootCoordinate(event.position.x + origin.x), rootCoordinate(event.position.y + origin.y)};
    const auto button = linux_common::buttonEventOf(event.mouseType, kButtons);
    if (!button || rootPointer() != to) movePointer(to);
    if (button) fakeButton(button->button, button->press);
}

// Positive amounts scroll up and left, as on the desktop the protocol comes from.
void X11Desktop::postScroll(const InputEvent& event) {
    clickWheel(verticalScroll_.clicksFor(event.wheel1), kWheelUp, kWheelDown);
    clickWheel(horizontalScroll_.clicksFor(event.wheel2), kWheelLeft, kWheelRight);
}

void X11Desktop::clickWheel(int32_t clicks, unsigned positiveButton, unsigned negativeButton) {
    const unsigned button = clicks > 0 ? positiveButton : negativeButton;
    for (int32_t i = 0; i < std::abs(clicks); ++i) {
        fakeButton(button, true);
        fakeButton(button, false);
    }
}

bool X11Desktop::screenCaptureAllowed() {
    std::lock_guard guard(connection_.lock());
    xcb_connection_t* const c = live();
    if (!c) return false;
    return Owned<xcb_get_image_reply_t>(
               xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_.root(), 0, 0, 1, 1, ~0u),
                                   nullptr)) != nullptr;
}

bool X11Desktop::accessibilityTrusted() { return hasXTest_; }

}  // namespace kestrim::x11
