#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {
namespace {

// Protocol errors (a window gone, a grab refused) are answered by the caller's
// own checks; Xlib's default handler would print and exit.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// Xlib's default prints and exits; the per-connection exit handler below
// keeps the process alive.
int ignoreIOError(Display*) { return 0; }

}  // namespace

void prepareXlib() {
    XInitThreads();
    XSetErrorHandler(ignoreError);
    XSetIOErrorHandler(ignoreIOError);
}

// Returning, instead of exiting as Xlib would, leaves the connection dead
// but safe to call and to close.
void Connection::markLost(Display*, void* connection) {
    static_cast<Connection*>(connection)->lost_.store(true);
}

Connection::Connection() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    root_ = DefaultRootWindow(display_);
    XSetIOErrorExitHandler(display_, markLost, this);
}

Connection::~Connection() {
    if (display_) XCloseDisplay(display_);
}

}  // namespace kestrim::x11
