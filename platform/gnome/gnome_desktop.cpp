#include "platform/gnome/gnome_desktop.h"

#include <algorithm>
#include <cmath>

#include "platform/linux/button_events.h"
#include "platform/linux/pixel_extent.h"
#include "platform/linux/keysyms.h"
#include "platform/linux/us_keys.h"

namespace kestrim::gnome {
namespace {

// mutter's wheel axes.
constexpr uint32_t kVerticalAxis = 0;
constexpr uint32_t kHorizontalAxis = 1;
// How long a way out waits for mutter to take in its releases.
constexpr double kFinishSeconds = 1.0;

}  // namespace

GnomeDesktop::GnomeDesktop(MutterSession& session, PointerPosition& pointer, KeyboardLayout& layout, Clock& clock)
    : session_(session), pointer_(pointer), layout_(layout), clock_(clock) {
    session_.open();
}

Rect GnomeDesktop::mainDisplayBounds() {
    const auto running = session_.running();
    if (!running) return Rect{};
    return Rect{0, 0, static_cast<double>(running->monitor.width), static_cast<double>(running->monitor.height)};
}

uint32_t GnomeDesktop::mainDisplayId() {
    const auto running = session_.running();
    return running ? displayIdOf(running->monitor.connector) : 0;
}

std::optional<Point> GnomeDesktop::pointerLocation() {
    const auto running = session_.running();
    if (!running) return std::nullopt;
    if (const auto known = pointer_.location()) return known;
    return Point{std::floor(running->monitor.width / 2.0), std::floor(running->monitor.height / 2.0)};
}

bool GnomeDesktop::canPost() {
    {
        std::lock_guard guard(lock_);
        if (finished_) return false;
    }
    return session_.running().has_value();
}

std::unique_ptr<InputEvent> GnomeDesktop::createMouseEvent(MouseEventType type, Point position, MouseButton button) {
    return canPost() ? mouseEvent(type, position, button) : nullptr;
}

std::unique_ptr<InputEvent> GnomeDesktop::createKeyboardEvent(KeyCode keyCode, bool keyDown) {
    return canPost() ? keyboardEvent(keyCode, keyDown) : nullptr;
}

std::unique_ptr<InputEvent> GnomeDesktop::createScrollEvent(int32_t wheel1, int32_t wheel2, int32_t wheel3) {
    return canPost() ? scrollEvent(wheel1, wheel2, wheel3) : nullptr;
}

void GnomeDesktop::waitForSeat(const MutterSession::Running& session) {
    const double pause = session.startedAt + kNewDeviceSettleSeconds - clock_.now();
    if (pause > 0) clock_.sleepFor(pause);
}

void GnomeDesktop::post(const InputEvent& event) {
    const auto running = session_.running();
    if (!running) return;
    waitForSeat(*running);
    if (event.kind == InputEventKind::Keyboard && !event.unicodeText.empty()) {
        // A text event's key-down types the text; its key-up has nothing left to do.
        if (event.keyDown) typeText(event.unicodeText, running->inputMethod);
        return;
    }
    std::unique_lock lock(lock_);
    if (finished_) return;
    switch (event.kind) {
    case InputEventKind::Mouse: postMouse(event, *running); break;
    case InputEventKind::Scroll: postScroll(event); break;
    case InputEventKind::Keyboard: postKey(lock, event, running->inputMethod); break;
    }
    drain(lock, kCallsInFlight);
}

void GnomeDesktop::flushPosted() {
    std::unique_lock lock(lock_);
    drain(lock, 0);
}

void GnomeDesktop::finishInput() {
    std::unique_lock lock(lock_);
    if (finished_) return;
    finished_ = true;
    for (uint32_t button : std::exchange(buttonsDown_, {}))
        hand([button](RemoteDesktopSession& s) { s.button(button, false); });
    for (const auto& [by, code] : std::exchange(keysDown_, {}))
        hand([by = by, code = code](RemoteDesktopSession& s) {
            by == TextKey::By::Keysym ? s.keysym(code, false) : s.keycode(code, false);
        });
    chordKeysDown_.clear();
    auto pending = std::exchange(inFlight_, {});
    lock.unlock();
    const double deadline = clock_.now() + kFinishSeconds;
    for (auto& done : pending) succeeded(done, std::max(0.0, deadline - clock_.now()));
}

void GnomeDesktop::hand(std::function<void(RemoteDesktopSession&)> work) {
    inFlight_.push_back(session_.submit(std::move(work)));
}

void GnomeDesktop::drain(std::unique_lock<std::mutex>& lock, size_t limit) {
    while (inFlight_.size() > limit) {
        auto oldest = std::move(inFlight_.front());
        inFlight_.pop_front();
        lock.unlock();
        succeeded(oldest, BusThread::kCallTimeout.count() * 2.0);
        lock.lock();
    }
}

// A button event acts where it says: the pointer goes there first, unless it
// is there already.
void GnomeDesktop::postMouse(const InputEvent& event, const MutterSession::Running& session) {
    const auto& monitor = session.monitor;
    if (monitor.width <= 0 || monitor.height <= 0) return;
    const Point to{static_cast<double>(linux_common::withinExtent(event.position.x, monitor.width)),
                   static_cast<double>(linux_common::withinExtent(event.position.y, monitor.height))};
    const auto button = linux_common::buttonEventOf(event.mouseType, linux_common::kEvdevButtons);
    if (!button || pointer_.location() != to) {
        hand([to](RemoteDesktopSession& s) { s.moveTo(to.x, to.y); });
        pointer_.moved(to);
    }
    if (!button) return;
    if (button->press)
        buttonsDown_.insert(button->button);
    else if (!buttonsDown_.erase(button->button))
        return;  // a release of a button not down would be taken for one pressed elsewhere
    hand([b = *button](RemoteDesktopSession& s) { s.button(b.button, b.press); });
}

// Positive amounts scroll up and left, as on the desktop the protocol comes
// from; mutter's positive steps scroll down and right.
void GnomeDesktop::postScroll(const InputEvent& event) {
    const struct {
        uint32_t axis;
        int32_t pixels;
        linux_common::ScrollAxis& steps;
    } axes[] = {{kVerticalAxis, event.wheel1, verticalScroll_}, {kHorizontalAxis, event.wheel2, horizontalScroll_}};
    for (const auto& a : axes) {
        const int32_t clicks = a.steps.clicksFor(a.pixels);
        if (clicks != 0) hand([axis = a.axis, steps = -clicks](RemoteDesktopSession& s) { s.axisSteps(axis, steps); });
    }
}

void GnomeDesktop::postKey(std::unique_lock<std::mutex>& lock, const InputEvent& event, bool paced) {
    if (!event.keyDown) {
        const auto it = chordKeysDown_.find(event.keyCode);
        if (it == chordKeysDown_.end()) return;
        const uint32_t evdevCode = it->second;
        chordKeysDown_.erase(it);
        sendKey(lock, {TextKey::By::Keycode, evdevCode, false}, paced);
        return;
    }
    const auto evdevCode = linux_common::usKeyOfKeyCode(event.keyCode);
    if (!evdevCode) return;
    chordKeysDown_[event.keyCode] = *evdevCode;
    sendKey(lock, {TextKey::By::Keycode, *evdevCode, true}, paced);
}

// Paced where IBus stands between: a key IBus hands on to the application
// takes the modifiers held when it does, so each press is answered and
// given a pause before the next key; the keys IBus takes for itself need
// none, but the character they commit a longer one.
void GnomeDesktop::sendKey(std::unique_lock<std::mutex>& lock, const TextKey& key, bool paced) {
    const Key id{key.by, key.code};
    if (key.pressed)
        keysDown_.insert(id);
    else if (!keysDown_.erase(id))
        return;
    hand([key](RemoteDesktopSession& s) {
        key.by == TextKey::By::Keysym ? s.keysym(key.code, key.pressed) : s.keycode(key.code, key.pressed);
    });
    const double pause = !paced                          ? 0
                         : key.commits                   ? kInputMethodCommitSeconds
                         : key.pressed && !key.composes ? kInputMethodKeyGapSeconds
                                                         : 0;
    if (pause <= 0) return;
    drain(lock, 0);
    lock.unlock();
    clock_.sleepFor(pause);
    lock.lock();
}

void GnomeDesktop::typeText(std::u16string_view text, bool paced) {
    layout_.refresh();
    const auto codePoints = linux_common::codePointsOf(text);
    const auto keys = textKeys(codePoints, [this](uint32_t keysym) { return layout_.types(keysym); });
    std::unique_lock lock(lock_);
    for (const TextKey& key : keys) {
        if (finished_) return;  // a way out came while the lock was released
        sendKey(lock, key, paced);
        drain(lock, kCallsInFlight);
    }
}

bool GnomeDesktop::screenCaptureAllowed() { return session_.running().has_value(); }

bool GnomeDesktop::accessibilityTrusted() { return session_.running().has_value(); }

}  // namespace kestrim::gnome
