#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "platform/x11/keyboard_map.h"
#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {

// Gives spare keycodes back to the keymap once typing has gone quiet, so a
// binding lasts no longer than the text that needed it, yet text typed in a
// burst of commands keeps its bindings.
//
// Threads: one thread of its own, which takes the connection's lock (the lock
// that guards `map`) only while it restores, and waits and sleeps without it.
class KeymapRestorer {
public:
    static constexpr double kIdleDelay = 1.0;  // seconds without a spare keycode used

    // `readEvents` takes in what the connection has received; called with the lock held.
    KeymapRestorer(Connection& connection, KeyboardMap& map, Clock& clock, std::function<void()> readEvents);
    ~KeymapRestorer();  // stops the thread; may wait out one idle delay
    KeymapRestorer(const KeymapRestorer&) = delete;
    KeymapRestorer& operator=(const KeymapRestorer&) = delete;

    // Called with the connection's lock held, after keys were pressed.
    void keysPressed() { wake_.notify_one(); }

private:
    void run();

    const Connection& connection_;
    std::mutex& lock_;
    KeyboardMap& map_;
    Clock& clock_;
    std::function<void()> readEvents_;
    std::condition_variable wake_;
    bool stopping_ = false;  // guarded by the connection's lock
    std::thread thread_;
};

}  // namespace kestrim::x11
