#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "platform/input_event.h"
#include "platform/x11/keyboard_map.h"
#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {

// Key events through XTest: keys named by virtual key code, pressed on the
// keycode the server's keymap gives their keysym, and text typed one code
// point at a time whatever the keyboard layout. Characters typed on spare
// keycodes are pressed with the server grabbed, right after the map has seen
// that the server still binds them there: another client rebinding a keycode
// in between would have it type that client's character. The characters
// whose keys can be had without waiting go together, one read-back for all.
//
// Threads: every call is made with the connection's lock held, passed in as
// `lock`; a call releases it only while it waits for a spare keycode to come
// free, and holds it again before it returns.
class KeyInjector {
public:
    KeyInjector(Connection& connection, Clock& clock);

    bool usable() const { return map_.usable(); }
    KeyboardMap& map() { return map_; }

    // A key goes down on the keycode found (or bound) for it, and comes up on
    // the same keycode, whatever happened to the keymap in between. A key-up
    // for a key that is not down does nothing: the server would drop it.
    void postKey(kestrim::KeyCode code, bool down, std::unique_lock<std::mutex>& lock);
    // Types each code point in order, with Shift where its key needs it and
    // Caps Lock lifted for the time of the text. Code points no key can type
    // are skipped.
    void typeText(std::u16string_view text, std::unique_lock<std::mutex>& lock);
    // Releases every key still down and gives every spare keycode back once
    // its grace has passed, waiting for that with the lock released.
    void finish(std::unique_lock<std::mutex>& lock);

private:
    std::optional<KeyToPress> acquire(const std::function<KeyboardMap::Lookup()>& lookup,
                                      std::unique_lock<std::mutex>& lock);
    // Sends what is typed so far and sleeps until `until` with the lock released.
    void waitUntil(double until, std::unique_lock<std::mutex>& lock);
    void fakeKey(uint8_t keycode, bool press);
    void tap(uint8_t keycode);
    // Types the keys of `run` in order; returns how many, fewer than all when
    // a spare keycode among them was taken by another client.
    size_t typeRun(const std::vector<TypedKey>& run, unsigned state);

    Connection& connection_;
    xcb_connection_t* xcb_;
    Clock& clock_;
    KeyboardMap map_;
    std::map<kestrim::KeyCode, KeyToPress> down_;
    bool finished_ = false;
};

}  // namespace kestrim::x11
