// An X client of the browser tests' own, on the test's Xvfb: it sets a known
// picture as the desktop's background (four coloured quadrants), holds a
// window over the whole screen with the keyboard focus, and prints each key,
// button and motion event it gets as one line on standard output:
//   ButtonPress BUTTON X Y STATE | ButtonRelease ... | Motion X Y STATE | Key HEX-OF-UTF8-TEXT
// A line "fill RRGGBB" on standard input paints the whole screen one colour
// and answers "filled"; the end of input ends it.
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/x11/event_recorder.h"

namespace {

constexpr unsigned long kQuadrants[4] = {0xE03020, 0x20C040, 0x2040E0, 0xF0E020};  // red, green, blue, yellow

void setQuadrantBackground(Display* display) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    const Pixmap picture = XCreatePixmap(display, root, width, height, DefaultDepth(display, screen));
    GC gc = XCreateGC(display, picture, 0, nullptr);
    for (int i = 0; i < 4; ++i) {
        XSetForeground(display, gc, kQuadrants[i]);
        XFillRectangle(display, picture, gc, (i % 2) * width / 2, (i / 2) * height / 2, width - width / 2,
                       height - height / 2);
    }
    XSetWindowBackgroundPixmap(display, root, picture);
    XClearWindow(display, root);
    XFreeGC(display, gc);
    XFreePixmap(display, picture);
    XSync(display, False);
}

// Paints over everything on the screen, windows included.
void fill(Display* display, unsigned long colour) {
    const int screen = DefaultScreen(display);
    XGCValues values{};
    values.foreground = colour;
    values.subwindow_mode = IncludeInferiors;
    GC gc = XCreateGC(display, RootWindow(display, screen), GCForeground | GCSubwindowMode, &values);
    XFillRectangle(display, RootWindow(display, screen), gc, 0, 0, DisplayWidth(display, screen),
                   DisplayHeight(display, screen));
    XFreeGC(display, gc);
    XSync(display, False);
}

std::string hex(const std::string& text) {
    std::string out;
    char digits[3];
    for (const unsigned char c : text) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        out += digits;
    }
    return out.empty() ? "-" : out;
}

void print(const kestrim::test::ReceivedEvent& e) {
    switch (e.type) {
    case ButtonPress:
    case ButtonRelease:
        std::cout << (e.type == ButtonPress ? "ButtonPress " : "ButtonRelease ") << e.button << " " << e.x << " "
                  << e.y << " " << e.state << "\n";
        break;
    case MotionNotify: std::cout << "Motion " << e.x << " " << e.y << " " << e.state << "\n"; break;
    case KeyPress: std::cout << "Key " << hex(e.text) << "\n"; break;
    default: break;
    }
}

}  // namespace

int main() {
    const char* name = std::getenv("DISPLAY");
    Display* display = XOpenDisplay(name);
    if (!display) {
        std::cerr << "x_observer: cannot open the display\n";
        return 1;
    }
    setQuadrantBackground(display);
    kestrim::test::EventRecorder recorder(name);
    std::cout << "ready" << std::endl;
    size_t printed = 0;
    std::string pending;
    for (;;) {
        const auto events = recorder.events();
        for (; printed < events.size(); ++printed) print(events[printed]);
        std::cout << std::flush;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line.starts_with("fill ")) {
                fill(display, std::strtoul(line.c_str() + 5, nullptr, 16));
                std::cout << "filled" << std::endl;
            }
        }
    }
    XCloseDisplay(display);
    return 0;
}
