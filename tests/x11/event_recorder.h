#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrim::test {

// What an X client receives, as the tests look at it.
struct ReceivedEvent {
    int type = 0;            // KeyPress, KeyRelease, ButtonPress, ButtonRelease, MotionNotify
    unsigned state = 0;      // modifier and button mask at the event
    unsigned button = 0;     // button events
    KeySym keysym = 0;       // key events: the key's symbol in the event's state
    KeySym plainKeysym = 0;  // key events: the key's unshifted symbol
    std::string text;        // key presses: the character typed, UTF-8
    int x = 0, y = 0;        // root position
};

// An X client of the test's own: a window over the whole screen, with the
// keyboard focus unless told to leave it, recording the key, button and motion events it gets. It
// reads them on a thread as they come and looks each key up in the keymap as
// the server has it when the event is read, reloading it on every
// MappingNotify.
class EventRecorder {
public:
    explicit EventRecorder(const std::string& display, bool takeFocus = true);
    ~EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // Waits until an event matches, then returns every event so far; throws
    // (failing the test) when none comes in time.
    std::vector<ReceivedEvent> waitFor(const std::function<bool(const ReceivedEvent&)>& match,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<ReceivedEvent> events();
    void clear();
    Window window() const { return window_; }

private:
    void run();
    void record(XEvent& event);
    void loadKeymap();
    void takeKeymapChanges();

    Display* display_ = nullptr;
    XkbDescPtr keymap_ = nullptr;  // the reader thread's
    int xkbEventBase_ = -1;
    XkbMapChangesRec changes_{};  // announced, not yet read; the reader thread's
    bool reloadNeeded_ = false;   // likewise
    Window window_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::vector<ReceivedEvent> events_;
    std::thread thread_;
};

// The typed text in a series of events: what the key presses produced.
std::string typedText(const std::vector<ReceivedEvent>& events);

}  // namespace kestrim::test
