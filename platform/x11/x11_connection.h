#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace kestrim::x11 {

// Makes Xlib safe for the agent: thread support, and errors that never print
// or end the process (a lost connection included). Call once, before the first connection is opened.
void prepareXlib();

// One connection to the X server for one service. Its lock guards every Xlib
// call on it; services never share a connection, so no two of these locks
// are ever held together.
class Connection {
public:
    Connection();  // connects to the display Xlib finds; may fail (see display())
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Null when no X display could be reached.
    Display* display() const { return display_; }
    Window root() const { return root_; }
    std::mutex& lock() { return lock_; }
    // True once the server has gone away. Xlib calls on the connection then
    // return at once with nothing; the agent lives on.
    bool lost() const { return lost_.load(); }

private:
    static void markLost(Display*, void* connection);

    Display* display_ = nullptr;
    Window root_ = 0;
    std::mutex lock_;
    std::atomic<bool> lost_{false};
};

}  // namespace kestrim::x11
