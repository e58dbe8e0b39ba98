// An X client of the browser tests' own, on the test's Xvfb: it sets a known
// picture as the desktop's background (four coloured quadrants), holds a
// window over the whole screen with the keyboard focus, and prints each key,
// button and motion event it gets as one line on standard output:
//   ButtonPress BUTTON X Y STATE | ButtonRelease ... | Motion X Y STATE | Key HEX-OF-UTF8-TEXT
// Lines on standard input paint over the whole screen, windows included:
//   "fill RRGGBB"   the whole screen one colour
//   "detail"        busy content: rows of text-like glyphs over a noisy gradient
//   "region RRGGBB" the middle quarter of the screen (half as wide, half as
//                   tall) as a terminal whose text has scrolled by one line,
//                   on a RRGGBB background that alone fills a 32-pixel square
//                   at the screen's centre
// each answered by "filled", and
//   "mean X Y W H"  answered by "mean R G B", the mean colour of that rectangle
// The end of input ends it.
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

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

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    return x ^ (x >> 16);
}

// Whether pixel (x, y) of a 8x16 glyph cell is ink: a few strokes chosen by
// the glyph's number, so that rows of glyphs look like text to an encoder.
bool glyphInk(uint32_t glyph, int x, int y) {
    if (glyph % 5 == 0 || x == 0 || x == 7 || y < 3 || y > 12) return false;  // spaces and the cell's margin
    const uint32_t strokes = mix(glyph);
    const bool vertical = (x == 1 && (strokes & 1)) || (x == 6 && (strokes & 2)) || (x == 3 && (strokes & 4));
    const bool horizontal = (y == 3 && (strokes & 8)) || (y == 7 && (strokes & 16)) || (y == 12 && (strokes & 32));
    return vertical || horizontal;
}

// Paints `pixels` (width x height, 0xRRGGBB) at (left, top) of the root,
// over every window.
void put(Display* display, std::vector<uint32_t>& pixels, int left, int top, int width, int height) {
    const int screen = DefaultScreen(display);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), width, height, 32, width * 4);
    XGCValues values{};
    values.subwindow_mode = IncludeInferiors;
    GC gc = XCreateGC(display, RootWindow(display, screen), GCSubwindowMode, &values);
    XPutImage(display, RootWindow(display, screen), gc, image, 0, 0, left, top, width, height);
    XFreeGC(display, gc);
    image->data = nullptr;  // the vector owns the pixels
    XDestroyImage(image);
    XSync(display, False);
}

void detail(Display* display) {
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t noise = mix(static_cast<uint32_t>(y * width + x)) & 31;
            const uint32_t red = (x * 160 / width + 60 + noise) & 255, green = (y * 160 / height + 50 + noise) & 255,
                           blue = ((x + y) * 100 / (width + height) + 90 + noise) & 255;
            const uint32_t glyph = mix(static_cast<uint32_t>((y / 16) * 4096 + x / 8));
            pixels[static_cast<size_t>(y) * width + x] =
                (y / 16) % 3 != 2 && glyphInk(glyph, x % 8, y % 16) ? 0x101010 : red << 16 | green << 8 | blue;
        }
    put(display, pixels, 0, 0, width, height);
}

// A terminal in the middle quarter, its text `scrolled` lines on.
void region(Display* display, uint32_t background, uint32_t scrolled) {
    const int screen = DefaultScreen(display);
    const int screenWidth = DisplayWidth(display, screen), screenHeight = DisplayHeight(display, screen);
    const int width = screenWidth / 2, height = screenHeight / 2;
    const int left = screenWidth / 4, top = screenHeight / 4;
    const int centreX = screenWidth / 2 - left, centreY = screenHeight / 2 - top;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint32_t line = static_cast<uint32_t>(y / 16) + scrolled;
        const int lineLength = static_cast<int>(mix(line) % static_cast<uint32_t>(width / 8));
        for (int x = 0; x < width; ++x) {
            const bool probe = std::abs(x - centreX) < 16 && std::abs(y - centreY) < 16;
            const bool ink = !probe && x / 8 < lineLength && glyphInk(mix(line * 4096 + static_cast<uint32_t>(x / 8)), x % 8, y % 16);
            pixels[static_cast<size_t>(y) * width + x] = ink ? 0xE8E8E8 : background;
        }
    }
    put(display, pixels, left, top, width, height);
}

// The mean colour of a rectangle of the screen, as the line "mean R G B".
std::string mean(Display* display, int left, int top, int width, int height) {
    XImage* image = XGetImage(display, RootWindow(display, DefaultScreen(display)), left, top,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return "mean - - -";
    unsigned long sums[3] = {0, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            sums[0] += pixel >> 16 & 255;
            sums[1] += pixel >> 8 & 255;
            sums[2] += pixel & 255;
        }
    XDestroyImage(image);
    const unsigned long count = static_cast<unsigned long>(width) * static_cast<unsigned long>(height);
    return "mean " + std::to_string(sums[0] / count) + " " + std::to_string(sums[1] / count) + " " +
           std::to_string(sums[2] / count);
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
    uint32_t scrolled = 0;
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
            } else if (line == "detail") {
                detail(display);
            } else if (line.starts_with("region ")) {
                region(display, static_cast<uint32_t>(std::strtoul(line.c_str() + 7, nullptr, 16)), ++scrolled);
            } else if (int x, y, w, h; std::sscanf(line.c_str(), "mean %d %d %d %d", &x, &y, &w, &h) == 4 && w > 0 && h > 0) {
                std::cout << mean(display, x, y, w, h) << std::endl;
                continue;
            } else {
                continue;
            }
            std::cout << "filled" << std::endl;
        }
    }
    XCloseDisplay(display);
    return 0;
}
