#include "tests/x11/x11_fixtures.h"

#include <X11/extensions/Xrandr.h>

#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrim::test {

bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8; }

Painter::Painter(const Xvfb& server) : display_(XOpenDisplay(server.display().c_str())) {
    if (!display_) throw std::runtime_error("cannot open " + server.display());
}

Painter::~Painter() { XCloseDisplay(display_); }

namespace {

unsigned long pixel(Rgb c) { return static_cast<unsigned long>(c.r << 16 | c.g << 8 | c.b); }

}  // namespace

Window Painter::window(Rgb c, int x, int y, int width, int height) {
    const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), 0, 0, pixel(c));
    XMapRaised(display_, w);
    XSync(display_, False);
    return w;
}

void Painter::move(Window w, int x, int y) {
    XMoveWindow(display_, w, x, y);
    XSync(display_, False);
}

void Painter::paint(Window w, Rgb c) {
    XSetWindowBackground(display_, w, pixel(c));
    XClearWindow(display_, w);
    XSync(display_, False);
}

ScreenChurn::ScreenChurn(const Xvfb& server)
    : painter_(server), thread_([this] {
          for (int i = 0; !stop_; ++i) {
              painter_.fill({i * 37 % 256, i * 91 % 256, i * 13 % 256});
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
      }) {}

ScreenChurn::~ScreenChurn() {
    stop_ = true;
    thread_.join();
}

void Painter::fillRect(int x, int y, int width, int height, Rgb c) {
    const Window root = DefaultRootWindow(display_);
    GC gc = XCreateGC(display_, root, 0, nullptr);
    XSetForeground(display_, gc, pixel(c));
    XSetSubwindowMode(display_, gc, IncludeInferiors);
    XFillRectangle(display_, root, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display_, gc);
    XSync(display_, False);
}

void setPrimaryMonitor(const Xvfb& server, const std::string& name, int x, int y, int width, int height) {
    Display* display = XOpenDisplay(server.display().c_str());
    if (!display) throw std::runtime_error("cannot open " + server.display());
    // Deleting a monitor that is not there is an error, and no harm.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display, 0);
    monitor->name = XInternAtom(display, name.c_str(), False);
    monitor->primary = True;
    monitor->x = x;
    monitor->y = y;
    monitor->width = width;
    monitor->height = height;
    monitor->mwidth = width / 4;  // millimetres, at about 100 dots per inch
    monitor->mheight = height / 4;
    // The server refuses to replace a monitor in place while other clients
    // watch RandR; deleted and set again under a grab, the change is still
    // seen whole.
    XGrabServer(display);
    XRRDeleteMonitor(display, DefaultRootWindow(display), monitor->name);
    XSync(display, False);
    XRRSetMonitor(display, DefaultRootWindow(display), monitor);
    XUngrabServer(display);
    XRRFreeMonitors(monitor);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
}

Rgb DecodedImage::at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::optional<DecodedImage> decodeJpeg(const std::vector<uint8_t>& jpeg) {
    tjhandle d = tjInitDecompress();
    DecodedImage out;
    int subsampling = 0, colorspace = 0;
    auto* data = const_cast<unsigned char*>(jpeg.data());
    bool ok = tjDecompressHeader3(d, data, jpeg.size(), &out.width, &out.height, &subsampling, &colorspace) == 0;
    if (ok) {
        out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
        ok = tjDecompress2(d, data, jpeg.size(), out.rgb.data(), out.width, 0, out.height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(d);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<DecodedImage> decodeJpegFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return decodeJpeg(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace kestrim::test

namespace kestrim::test {

bool inputHeldOnServer(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) throw std::runtime_error("cannot open " + display);
    char keys[32];
    XQueryKeymap(d, keys);
    bool held = false;
    for (char k : keys) held = held || k != 0;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    XCloseDisplay(d);
    return held || (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
}

int emptyKeycodeCount(const std::string& display) {
    const std::string command = "DISPLAY=" + display + " xmodmap -pke | awk 'NF<=3' | wc -l";
    FILE* pipe = popen(command.c_str(), "r");
    int count = -1;
    if (pipe && std::fscanf(pipe, "%d", &count) != 1) count = -1;
    if (pipe) pclose(pipe);
    return count;
}

}  // namespace kestrim::test
