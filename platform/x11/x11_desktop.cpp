#include "platform/x11/x11_desktop.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

namespace kestrim::x11 {

X11Desktop::X11Desktop() {
    if (Display* d = connection_.display()) {
        int event = 0, error = 0, major = 0, minor = 0;
        hasXTest_ = XTestQueryExtension(d, &event, &error, &major, &minor);
    }
}

X11Desktop::Monitor X11Desktop::mainMonitor() {
    Display* d = connection_.display();
    const int screen = DefaultScreen(d);
    Monitor whole{0, Rect{0, 0, static_cast<double>(DisplayWidth(d, screen)),
                          static_cast<double>(DisplayHeight(d, screen))}};
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, connection_.root(), True, &count);
    if (!monitors) return whole;
    int chosen = count > 0 ? 0 : -1;
    for (int i = 0; i < count; ++i) {
        if (monitors[i].primary) {
            chosen = i;
            break;
        }
    }
    Monitor main = whole;
    if (chosen >= 0) {
        const XRRMonitorInfo& m = monitors[chosen];
        main = Monitor{static_cast<uint32_t>(m.name),
                       Rect{static_cast<double>(m.x), static_cast<double>(m.y),
                            static_cast<double>(m.width), static_cast<double>(m.height)}};
    }
    XRRFreeMonitors(monitors);
    return main;
}

// Global coordinates put the main display's top-left corner at the origin.
Rect X11Desktop::mainDisplayBounds() {
    std::lock_guard guard(connection_.lock());
    if (!connection_.display()) return Rect{};
    const Rect r = mainMonitor().rootBounds;
    return Rect{0, 0, r.width, r.height};
}

uint32_t X11Desktop::mainDisplayId() {
    std::lock_guard guard(connection_.lock());
    if (!connection_.display()) return 0;
    return mainMonitor().id;
}

std::optional<Point> X11Desktop::pointerLocation() {
    std::lock_guard guard(connection_.lock());
    Display* d = connection_.display();
    if (!d) return std::nullopt;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, connection_.root(), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        return std::nullopt;
    const Rect origin = mainMonitor().rootBounds;
    return Point{rootX - origin.x, rootY - origin.y};
}

std::unique_ptr<InputEvent> X11Desktop::newEvent(InputEventKind kind) {
    if (!connection_.display() || !hasXTest_) return nullptr;
    auto event = std::make_unique<InputEvent>();
    event->kind = kind;
    return event;
}

std::unique_ptr<InputEvent> X11Desktop::createMouseEvent(MouseEventType type, Point position,
                                                         MouseButton button) {
    auto event = newEvent(InputEventKind::Mouse);
    if (event) {
        event->mouseType = type;
        event->position = position;
        event->button = button;
    }
    return event;
}

std::unique_ptr<InputEvent> X11Desktop::createKeyboardEvent(KeyCode keyCode, bool keyDown) {
    auto event = newEvent(InputEventKind::Keyboard);
    if (event) {
        event->keyCode = keyCode;
        event->keyDown = keyDown;
    }
    return event;
}

std::unique_ptr<InputEvent> X11Desktop::createScrollEvent(int32_t wheel1, int32_t wheel2, int32_t wheel3) {
    auto event = newEvent(InputEventKind::Scroll);
    if (event) {
        event->wheel1 = wheel1;
        event->wheel2 = wheel2;
        event->wheel3 = wheel3;
    }
    return event;
}

// Posting through XTest arrives with the input work.
void X11Desktop::post(const InputEvent&) {}

bool X11Desktop::screenCaptureAllowed() {
    std::lock_guard guard(connection_.lock());
    Display* d = connection_.display();
    if (!d) return false;
    XImage* image = XGetImage(d, connection_.root(), 0, 0, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    XDestroyImage(image);
    return true;
}

bool X11Desktop::accessibilityTrusted() { return hasXTest_; }

}  // namespace kestrim::x11
