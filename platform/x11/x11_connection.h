#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace kestrim::x11 {

// What an XCB call hands back to be freed with free(): a reply, an event, an error.
struct FreeWithFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeWithFree>;

// One connection to the X server for one service, made and used through XCB
// alone. A lost connection (the X server went away) is safe to go on using:
// requests on it are dropped and replies come back empty. That holds only
// while one library speaks on a connection, so nothing of the agent speaks
// Xlib on it.
//
// Its lock guards the state a service keeps about what it sent; services
// never share a connection, so no two of these locks are ever held together.
class Connection {
public:
    Connection();  // connects to the display DISPLAY names; may fail (see xcb())
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Null when no X display could be reached. Still set after the connection
    // is lost: calls on it then return at once.
    xcb_connection_t* xcb() const { return xcb_; }
    // True once the server has gone away (or was never reached).
    bool lost() const { return !xcb_ || xcb_connection_has_error(xcb_) != 0; }
    // The screen DISPLAY names, inside the connection's setup (its depths and
    // visuals follow it there); set whenever xcb() is.
    const xcb_screen_t& screen() const { return *screen_; }
    xcb_window_t root() const { return screen_ ? screen_->root : XCB_NONE; }
    int fd() const { return xcb_ ? xcb_get_file_descriptor(xcb_) : -1; }
    std::mutex& lock() { return lock_; }

    // Waits until the server has handled every request sent so far.
    void sync();
    // The atoms of `names`, asked for in one flight; None for each the server
    // did not give.
    std::vector<xcb_atom_t> internAtoms(const std::vector<std::string_view>& names);
    // A window of the agent's own that is never shown, for events and
    // properties addressed to it; `eventMask` says which events it gets.
    xcb_window_t newWindow(uint32_t eventMask = 0);
    // Whether the server has the extension. A request of an extension it
    // lacks would end the connection, so each is asked before its first.
    bool offers(xcb_extension_t& extension);
    // The first event of an extension; -1 when it is absent.
    int firstEvent(xcb_extension_t& extension);

private:
    xcb_connection_t* xcb_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    std::mutex lock_;
};

}  // namespace kestrim::x11
