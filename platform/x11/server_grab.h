#pragma once

#include <X11/Xlib.h>

namespace kestrim::x11 {

// Holds the X server for this connection alone for its lifetime, so that what
// is read and written in between is not interleaved with another client's
// requests.
class ServerGrab {
public:
    explicit ServerGrab(Display* display) : display_(display) { XGrabServer(display_); }
    ~ServerGrab() {
        XUngrabServer(display_);
        XFlush(display_);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* display_;
};

}  // namespace kestrim::x11
