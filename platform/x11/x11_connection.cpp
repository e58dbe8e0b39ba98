#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {
namespace {

// Protocol errors (a window gone, a grab refused) are answered by the caller's
// own checks; Xlib's default handler would print and exit.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// A server that goes away is each connection's own business (see
// Connection::lost); Xlib's default handler would print and exit.
int ignoreIoError(Display*) { return 0; }

void markLost(Display*, void* lost) { static_cast<std::atomic<bool>*>(lost)->store(true); }

}  // namespace

void prepareXlib() {
    XInitThreads();
    XSetErrorHandler(ignoreError);
    XSetIOErrorHandler(ignoreIoError);
}

Connection::Connection() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    root_ = DefaultRootWindow(display_);
    XSetIOErrorExitHandler(display_, markLost, &lost_);
}

Connection::~Connection() {
    if (display_) XCloseDisplay(display_);
}

}  // namespace kestrim::x11
