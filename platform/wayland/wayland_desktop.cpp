#include "platform/wayland/wayland_desktop.h"

#include <algorithm>
#include <cmath>

#include "platform/linux/button_events.h"
#include "platform/linux/pixel_extent.h"

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace kestrim::wayland {
namespace {

// How long applications are given to take up the seat's new keyboard or pointer.
constexpr double kNewDeviceSettleSeconds = 0.25;

}  // namespace

WaylandDesktop::WaylandDesktop(Clock& clock) : clock_(clock) {
    std::lock_guard guard(connection_.lock());
    if (connection_.lost()) return;
    const Globals& g = connection_.globals();
    if (g.pointerManager && g.keyboardManager && g.seat) {
        // A seat that had no keyboard or pointer gains one with the agent's:
        // applications then take a moment to ask for it, and miss what comes before.
        const uint32_t both = WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER;
        if ((g.seatCapabilities & both) != both) pacer_.notBefore(clock_.now() + kNewDeviceSettleSeconds);
        const Output* output = connection_.mainOutput();
        pointer_ = g.pointerManagerVersion >= 2 && output
                       ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(g.pointerManager, g.seat,
                                                                                            output->proxy)
                       : zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointerManager, g.seat);
        keys_ = std::make_unique<VirtualKeyboard>(connection_, clock_, pacer_);
        inputUsable_ = pointer_ && keys_->usable();
    }
    connection_.flush();
}

WaylandDesktop::~WaylandDesktop() {
    std::lock_guard guard(connection_.lock());
    keys_.reset();
    if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
}

WaylandDesktop::Logical WaylandDesktop::mainSize() {
    connection_.readEvents();
    const Output* output = connection_.mainOutput();
    if (!output || connection_.lost()) return {};
    return Logical{output->width(), output->height()};
}

Rect WaylandDesktop::mainDisplayBounds() {
    std::lock_guard guard(connection_.lock());
    const Logical size = mainSize();
    return Rect{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
}

uint32_t WaylandDesktop::mainDisplayId() {
    std::lock_guard guard(connection_.lock());
    const Output* output = connection_.lost() ? nullptr : connection_.mainOutput();
    return output ? output->globalName : 0;
}

std::optional<Point> WaylandDesktop::pointerLocation() {
    std::lock_guard guard(connection_.lock());
    if (connection_.lost()) return std::nullopt;
    if (position_) return position_;
    const Logical size = mainSize();
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return Point{std::floor(size.width / 2.0), std::floor(size.height / 2.0)};
}

bool WaylandDesktop::canPost() {
    if (!inputUsable_) return false;
    std::lock_guard guard(connection_.lock());
    return !connection_.lost();
}

std::unique_ptr<InputEvent> WaylandDesktop::createMouseEvent(MouseEventType type, Point position, MouseButton button) {
    return canPost() ? mouseEvent(type, position, button) : nullptr;
}

std::unique_ptr<InputEvent> WaylandDesktop::createKeyboardEvent(KeyCode keyCode, bool keyDown) {
    return canPost() ? keyboardEvent(keyCode, keyDown) : nullptr;
}

std::unique_ptr<InputEvent> WaylandDesktop::createScrollEvent(int32_t wheel1, int32_t wheel2, int32_t wheel3) {
    return canPost() ? scrollEvent(wheel1, wheel2, wheel3) : nullptr;
}

uint32_t WaylandDesktop::millis() const { return static_cast<uint32_t>(std::fmod(clock_.now() * 1000, 4294967296.0)); }

void WaylandDesktop::post(const InputEvent& event) {
    std::lock_guard guard(connection_.lock());
    if (connection_.lost() || !inputUsable_ || finished_) return;
    switch (event.kind) {
    case InputEventKind::Mouse: postMouse(event); break;
    case InputEventKind::Scroll: postScroll(event); break;
    case InputEventKind::Keyboard:
        // A text event's key-down types the text; its key-up has nothing left to do.
        if (event.unicodeText.empty())
            keys_->postKey(event.keyCode, event.keyDown);
        else if (event.keyDown)
            keys_->typeText(event.unicodeText);
        break;
    }
    connection_.flush();
}

void WaylandDesktop::finishInput() {
    std::lock_guard guard(connection_.lock());
    if (finished_ || connection_.lost() || !inputUsable_) return;
    finished_ = true;
    keys_->finish();
    for (uint32_t button : buttonsDown_)
        zwlr_virtual_pointer_v1_button(pointer_, millis(), button, WL_POINTER_BUTTON_STATE_RELEASED);
    if (!buttonsDown_.empty()) zwlr_virtual_pointer_v1_frame(pointer_);
    buttonsDown_.clear();
    connection_.roundtrip();
}

// A button event acts where it says: the pointer goes there first, unless it
// is there already.
void WaylandDesktop::postMouse(const InputEvent& event) {
    const Logical size = mainSize();
    if (size.width <= 0 || size.height <= 0) return;
    const Point to{static_cast<double>(linux_common::withinExtent(event.position.x, size.width)),
                   static_cast<double>(linux_common::withinExtent(event.position.y, size.height))};
    const auto button = linux_common::buttonEventOf(event.mouseType, linux_common::kEvdevButtons);
    if (!button || position_ != to) moveTo(to, size);
    if (!button) return;
    if (button->press)
        buttonsDown_.insert(button->button);
    else if (!buttonsDown_.erase(button->button))
        return;  // the compositor would take a release of a button not down for a press elsewhere
    zwlr_virtual_pointer_v1_button(pointer_, millis(), button->button,
                                   button->press ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    pacer_.sent(1);
}

void WaylandDesktop::moveTo(Point to, Logical size) {
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, millis(), static_cast<uint32_t>(to.x),
                                            static_cast<uint32_t>(to.y), static_cast<uint32_t>(size.width),
                                            static_cast<uint32_t>(size.height));
    zwlr_virtual_pointer_v1_frame(pointer_);
    pacer_.sent(1);
    position_ = to;
}

// Positive amounts scroll up and left, as on the desktop the protocol comes
// from; Wayland's positive axis values scroll down and right.
void WaylandDesktop::postScroll(const InputEvent& event) {
    scrollAxis(WL_POINTER_AXIS_VERTICAL_SCROLL, event.wheel1, verticalScroll_);
    scrollAxis(WL_POINTER_AXIS_HORIZONTAL_SCROLL, event.wheel2, horizontalScroll_);
}

void WaylandDesktop::scrollAxis(uint32_t axis, int32_t pixels, linux_common::ScrollAxis& steps) {
    if (pixels == 0) return;
    const int32_t clicks = steps.clicksFor(pixels);
    const wl_fixed_t value = wl_fixed_from_double(-std::clamp(static_cast<double>(pixels), -8e6, 8e6));
    if (clicks != 0)
        zwlr_virtual_pointer_v1_axis_discrete(pointer_, millis(), axis, value, -clicks);
    else
        zwlr_virtual_pointer_v1_axis(pointer_, millis(), axis, value);
    zwlr_virtual_pointer_v1_frame(pointer_);
    pacer_.sent(1);
}

bool WaylandDesktop::screenCaptureAllowed() {
    std::lock_guard guard(connection_.lock());
    return !connection_.lost() && connection_.globals().screencopyManager && connection_.mainOutput();
}

bool WaylandDesktop::accessibilityTrusted() { return inputUsable_; }

}  // namespace kestrim::wayland
