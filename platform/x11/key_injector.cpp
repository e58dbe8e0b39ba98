#include "platform/x11/key_injector.h"

#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <algorithm>

#include "platform/linux/keysyms.h"
#include "platform/x11/server_grab.h"

namespace kestrim::x11 {
namespace {

// How often a character is looked up again when its keycode was taken by
// another client between the lookup and the press.
constexpr int kTypingAttempts = 4;

}  // namespace

KeyInjector::KeyInjector(Connection& connection, Clock& clock)
    : connection_(connection), xcb_(connection.xcb()), clock_(clock), map_(connection, clock) {}

std::optional<KeyToPress> KeyInjector::acquire(const std::function<KeyboardMap::Lookup()>& lookup,
                                               std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (connection_.lost()) return std::nullopt;
        const KeyboardMap::Lookup found = lookup();
        if (const auto* key = std::get_if<KeyToPress>(&found)) return *key;
        const auto* wait = std::get_if<KeyboardMap::Wait>(&found);
        if (!wait) return std::nullopt;
        waitUntil(wait->until, lock);
        // The agent may have finished its input meanwhile (a signal): stop typing.
        if (finished_) return std::nullopt;
    }
}

// What is typed so far goes out while the keycode's grace runs.
void KeyInjector::waitUntil(double until, std::unique_lock<std::mutex>& lock) {
    xcb_flush(xcb_);
    const double delay = until - clock_.now();
    lock.unlock();
    if (delay > 0) clock_.sleepFor(delay);
    lock.lock();
}

void KeyInjector::fakeKey(uint8_t keycode, bool press) {
    xcb_test_fake_input(xcb_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void KeyInjector::tap(uint8_t keycode) {
    fakeKey(keycode, true);
    fakeKey(keycode, false);
}

void KeyInjector::postKey(kestrim::KeyCode code, bool down, std::unique_lock<std::mutex>& lock) {
    if (!down) {
        const auto it = down_.find(code);
        if (it == down_.end()) return;
        const KeyToPress key = it->second;
        down_.erase(it);
        fakeKey(key.keycode, false);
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
    fakeKey(key->keycode, true);
    map_.used(*key);
}

size_t KeyInjector::typeRun(const std::vector<TypedKey>& run, unsigned state) {
    std::optional<ServerGrab> grab;
    size_t typing = run.size();
    if (std::any_of(run.begin(), run.end(), [](const TypedKey& typed) { return typed.key.spare.has_value(); })) {
        grab.emplace(xcb_);
        typing = map_.stillTyping(run, state);
    }
    const auto shift = map_.shiftKeycode();
    for (size_t i = 0; i < typing; ++i) {
        const KeyToPress& key = run[i].key;
        if (key.withShift) fakeKey(*shift, true);
        tap(key.keycode);
        if (key.withShift) fakeKey(*shift, false);
        map_.used(key);
    }
    return typing;
}

// The keys of as many characters as can be had without waiting are looked
// up first, the spare ones held so that none is rebound for a later
// character, then typed together. A character whose keycode another client
// took is looked up again, a few times at most.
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
    std::vector<KeySym> keysyms;
    for (char32_t codePoint : linux_common::codePointsOf(text))
        if (const auto keysym = linux_common::keysymForCodePoint(codePoint)) keysyms.push_back(*keysym);
    size_t next = 0;   // the first character not yet typed
    int attempts = 0;  // at typing it
    while (next < keysyms.size() && !finished_ && !connection_.lost()) {
        std::vector<TypedKey> run;
        KeyboardMap::Lookup stop;
        while (next + run.size() < keysyms.size()) {
            const KeySym keysym = keysyms[next + run.size()];
            stop = map_.textKeyFor(keysym, state);
            const auto* key = std::get_if<KeyToPress>(&stop);
            if (!key) break;
            map_.hold(*key);
            run.push_back(TypedKey{*key, keysym});
        }
        const size_t typed = typeRun(run, state);
        for (const TypedKey& held : run) map_.letGo(held.key);
        next += typed;
        if (typed > 0) attempts = 0;
        if (typed < run.size()) {
            if (++attempts >= kTypingAttempts) {
                ++next;
                attempts = 0;
            }
        } else if (run.empty()) {
            // The next character's key cannot be had without waiting, or at all.
            if (const auto* wait = std::get_if<KeyboardMap::Wait>(&stop))
                waitUntil(wait->until, lock);
            else
                ++next;
        }
        // Otherwise the lookup that ended the run is made again, nothing held.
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
        fakeKey(key.keycode, false);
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
    connection_.sync();
}

}  // namespace kestrim::x11
