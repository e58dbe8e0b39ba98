#include "platform/x11/key_injector.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/linux/keysyms.h"

namespace kestrim::x11 {

KeyInjector::KeyInjector(const Connection& connection, Clock& clock)
    : connection_(connection), display_(connection.display()), clock_(clock), map_(display_, connection.root(), clock) {}

std::optional<KeyToPress> KeyInjector::acquire(const std::function<KeyboardMap::Lookup()>& lookup,
                                               std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (connection_.lost()) return std::nullopt;
        const KeyboardMap::Lookup found = lookup();
        if (const auto* key = std::get_if<KeyToPress>(&found)) return *key;
        const auto* wait = std::get_if<KeyboardMap::Wait>(&found);
        if (!wait) return std::nullopt;
        // What is typed so far goes out while the keycode's grace runs.
        XFlush(display_);
        const double delay = wait->until - clock_.now();
        lock.unlock();
        if (delay > 0) clock_.sleepFor(delay);
        lock.lock();
        // The agent may have finished its input meanwhile (a signal): stop typing.
        if (finished_) return std::nullopt;
    }
}

void KeyInjector::tap(::KeyCode keycode) {
    XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
}

void KeyInjector::postKey(kestrim::KeyCode code, bool down, std::unique_lock<std::mutex>& lock) {
    if (!down) {
        const auto it = down_.find(code);
        if (it == down_.end()) return;
        const KeyToPress key = it->second;
        down_.erase(it);
        XTestFakeKeyEvent(display_, key.keycode, False, CurrentTime);
        map_.letGo(key);
        map_.used(key);
        return;
    }
    const auto keysym = linux_common::keysymForKeyCode(code);
    if (!keysym) return;
    const auto key = acquire([&] { return map_.keyFor(*keysym); }, lock);
    if (!key) return;
    if (const auto again = down_.find(code); again != down_.end()) map_.letGo(again->second);
    down_[code] = *key;
    map_.hold(*key);
    XTestFakeKeyEvent(display_, key->keycode, True, CurrentTime);
    map_.used(*key);
}

void KeyInjector::typeText(std::u16string_view text, std::unique_lock<std::mutex>& lock) {
    unsigned state = map_.currentState();
    std::optional<KeyToPress> capsLock;
    if (state & LockMask) {
        capsLock = acquire([&] { return map_.keyFor(XK_Caps_Lock); }, lock);
        if (capsLock) {
            tap(capsLock->keycode);
            state = map_.currentState();
        }
    }
    const auto shift = map_.shiftKeycode();
    for (char32_t codePoint : linux_common::codePointsOf(text)) {
        if (finished_) return;
        const auto keysym = linux_common::keysymForCodePoint(codePoint);
        if (!keysym) continue;
        const auto key = acquire([&] { return map_.textKeyFor(*keysym, state); }, lock);
        if (!key) continue;
        if (key->withShift) XTestFakeKeyEvent(display_, *shift, True, CurrentTime);
        tap(key->keycode);
        if (key->withShift) XTestFakeKeyEvent(display_, *shift, False, CurrentTime);
        map_.used(*key);
    }
    if (capsLock) {
        tap(capsLock->keycode);
        map_.used(*capsLock);
    }
    // The grace of the keycodes just used runs from here, not from whenever
    // a later text needs them.
    map_.syncIfUsed();
}

void KeyInjector::finish(std::unique_lock<std::mutex>& lock) {
    finished_ = true;
    if (connection_.lost()) return;
    for (const auto& [code, key] : down_) {
        XTestFakeKeyEvent(display_, key.keycode, False, CurrentTime);
        map_.letGo(key);
        map_.used(key);
    }
    down_.clear();
    // Nothing is held any more, so every binding comes free within one grace.
    const double pause = KeyboardMap::kRebindGrace / 4;
    for (int tries = 0; map_.restoreIdle() && tries < 8; ++tries) {
        lock.unlock();
        clock_.sleepFor(pause);
        lock.lock();
        if (connection_.lost()) return;
    }
    XSync(display_, False);
}

}  // namespace kestrim::x11
