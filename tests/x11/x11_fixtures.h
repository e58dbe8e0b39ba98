#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xvfb.h"

namespace kestrim::test {

struct Rgb {
    int r, g, b;
};

bool near(Rgb a, Rgb b);

// Paints the whole root window one colour, as an independent X client.
class Painter {
public:
    explicit Painter(const Xvfb& server);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    void fill(Rgb colour) { paint(DefaultRootWindow(display_), colour); }
    // A window of one colour over the middle of the screen, the way an
    // application's window sits on a desktop; or with its own geometry.
    Window window(Rgb colour) { return window(colour, 400, 200, 800, 600); }
    Window window(Rgb colour, int x, int y, int width, int height);
    void move(Window window, int x, int y);
    void paint(Window window, Rgb colour);
    // A rectangle of the root window, in root coordinates.
    void fillRect(int x, int y, int width, int height, Rgb colour);

private:
    Display* display_;
};

// Keeps the X server's picture changing, so that frames keep coming.
class ScreenChurn {
public:
    explicit ScreenChurn(const Xvfb& server);
    ~ScreenChurn();
    ScreenChurn(const ScreenChurn&) = delete;
    ScreenChurn& operator=(const ScreenChurn&) = delete;

private:
    Painter painter_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Makes the RandR monitor `name` the primary one with this rectangle of the
// root window, adding it or replacing it in one request, as a display
// settings tool does.
void setPrimaryMonitor(const Xvfb& server, const std::string& name, int x, int y, int width, int height);

struct DecodedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const;
};

std::optional<DecodedImage> decodeJpeg(const std::vector<uint8_t>& jpeg);
std::optional<DecodedImage> decodeJpegFile(const std::string& path);

// Whether the X server has any key or mouse button down, as any client sees it.
bool inputHeldOnServer(const std::string& display);

// How many keycodes carry no symbol, as xmodmap sees the keymap; -1 when it
// cannot be read.
int emptyKeycodeCount(const std::string& display);

}  // namespace kestrim::test
