#pragma once

#include <xcb/xcb.h>

namespace kestrim::x11 {

// Holds the X server for this connection alone for its lifetime, so that what
// is read and written in between is not interleaved with another client's
// requests.
class ServerGrab {
public:
    explicit ServerGrab(xcb_connection_t* xcb) : xcb_(xcb) { xcb_grab_server(xcb_); }
    ~ServerGrab() {
        xcb_ungrab_server(xcb_);
        xcb_flush(xcb_);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    xcb_connection_t* xcb_;
};

}  // namespace kestrim::x11
