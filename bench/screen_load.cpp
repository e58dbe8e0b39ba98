#include "bench/screen_load.h"

#include <X11/Xlib.h>

#include <chrono>
#include <vector>

namespace kestrim::bench {
namespace {

// Scrolls a file listing at a steady pace, a few lines every frame: always
// changing, without flooding the X server the way an unthrottled `ls -lR`
// would.
const char* const kScroller = R"(
import os, sys, time
lines = [os.path.join(d, f) for d, _, fs in os.walk('/usr/share') for f in fs][:20000]
i = 0
while True:
    sys.stdout.write(''.join('%8d  %s\n' % (i + k, lines[(i + k) % len(lines)]) for k in range(6)))
    sys.stdout.flush()
    i += 6
    time.sleep(0.012)
)";

}  // namespace

const char* workloadName(Workload workload) {
    switch (workload) {
    case Workload::FullScreen: return "full screen";
    case Workload::SmallRegion: return "300x40 region";
    case Workload::TerminalText: return "terminal text";
    }
    return "";
}

ScreenLoad::ScreenLoad(const std::string& display, Workload workload) {
    const std::vector<std::string> environment{"DISPLAY=" + display};
    switch (workload) {
    case Workload::FullScreen:
        terminal_ = std::make_unique<Child>(
            std::vector<std::string>{"xterm", "-fa", "DejaVu Sans Mono", "-fs", "10", "-geometry", "230x62+0+0", "-e",
                                     "python3", "-c", kScroller},
            environment);
        glider_ = std::thread([this, display] { glide(display); });
        break;
    case Workload::SmallRegion:
        glider_ = std::thread([this, display] { repaintRegion(display); });
        break;
    case Workload::TerminalText:
        terminal_ = std::make_unique<Child>(
            std::vector<std::string>{"xterm", "-fa", "DejaVu Sans Mono", "-fs", "10", "-geometry", "80x24+200+150",
                                     "-e", "python3", "-c", kScroller},
            environment);
        break;
    }
}

ScreenLoad::~ScreenLoad() {
    running_ = false;
    if (glider_.joinable()) glider_.join();
    terminal_.reset();
}

// A progress bar's worth of screen: stripes that move every frame.
void ScreenLoad::repaintRegion(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return;
    const Window root = DefaultRootWindow(display);
    const GC gc = XCreateGC(display, root, 0, nullptr);
    for (int frame = 0; running_; ++frame) {
        for (int x = 0; x < 300; x += 10) {
            XSetForeground(display, gc, static_cast<unsigned long>((x / 10 + frame) % 2 ? 0x30A050 : 0xE0E0E0));
            XFillRectangle(display, root, gc, 800 + x, 500, 10, 40);
        }
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    XFreeGC(display, gc);
    XCloseDisplay(display);
}

void ScreenLoad::glide(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    // The stripes live in the window's background, so the server repaints
    // them itself wherever the window goes.
    const Pixmap stripes = XCreatePixmap(display, root, 480, 360, static_cast<unsigned>(DefaultDepth(display, screen)));
    const GC gc = XCreateGC(display, stripes, 0, nullptr);
    for (int i = 0; i < 360; i += 6) {
        XSetForeground(display, gc, static_cast<unsigned long>(0x0F0F0F * (i / 6 % 16) + 0x3060C0 * (i / 6 % 2)));
        XFillRectangle(display, stripes, gc, 0, i, 480, 6);
    }
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 480, 360, 0, 0, 0);
    XSetWindowBackgroundPixmap(display, window, stripes);
    XMapRaised(display, window);
    int x = 0, y = 0, dx = 7, dy = 5;
    while (running_) {
        x += dx;
        y += dy;
        if (x < 0 || x > 1920 - 480) dx = -dx;
        if (y < 0 || y > 1080 - 360) dy = -dy;
        XMoveWindow(display, window, x, y);
        XRaiseWindow(display, window);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XFreePixmap(display, stripes);
    XCloseDisplay(display);
}

}  // namespace kestrim::bench
