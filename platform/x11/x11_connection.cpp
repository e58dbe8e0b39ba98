#include "platform/x11/x11_connection.h"

namespace kestrim::x11 {
namespace {

// Protocol errors (a window gone, a grab refused) are answered by the caller's
// own checks; Xlib's default handler would print and exit.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

void prepareXlib() {
    XInitThreads();
    XSetErrorHandler(ignoreError);
}

Connection::Connection() : display_(XOpenDisplay(nullptr)) {
    if (display_) root_ = DefaultRootWindow(display_);
}

Connection::~Connection() {
    if (display_) XCloseDisplay(display_);
}

}  // namespace kestrim::x11
