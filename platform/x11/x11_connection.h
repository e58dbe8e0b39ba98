#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace kestrim::x11 {

// Makes Xlib safe for the agent: thread support, and errors that never print
// or end the process (a lost connection included). Call once, before the first connection is opened.
void prepareXlib();

// A lost connection (the X server went away) does not end the process: the
// connection is marked lost, and Xlib calls on it return at once from then on.

// One connection to the X server for one service. Its lock guards every Xlib
// call on it; services never share a connection, so no two of these locks
// are ever held together.
class Connection {
public:
    Connection();  // connects to the display Xlib finds; may fail (see display())
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Null when no X display could be reached. Still set after the connection
    // is lost: calls on it then return at once.
    Display* display() const { return display_; }
    // True once the server has gone away; Xlib calls on the display then do
    // nothing, and the service should stop making them.
    bool lost() const { return lost_.load(); }
    Window root() const { return root_; }
    std::mutex& lock() { return lock_; }

private:
    static void markLost(Display*, void* connection);

    Display* display_ = nullptr;
    std::atomic<bool> lost_{false};
    Window root_ = 0;
    std::mutex lock_;
};

}  // namespace kestrim::x11
